/*
 * Maps each export error to the text shown to the user, and gathers the reasons a job reports into
 * its outcome, keeping the one that ended it.
 */
#include "export/ExportMessages.h"

namespace quillo::exporter {

const char *ExportErrorText(ExportError error)
{
    switch (error) {
    case ExportError::None:
        return "";
    case ExportError::RendererMissing:
        return "无法生成视频：播放组件不可用，请重新安装本程序。";
    case ExportError::MovieUnreadable:
        return "无法生成视频：预览影片无法打开，请重新预览后再试。";
    case ExportError::MovieIncomplete:
        return "无法生成视频：预览影片不完整或已损坏，请重新预览后再试。";
    case ExportError::MovieEmpty:
        return "无法生成视频：影片中没有画面，请先添加能打开的照片。";
    case ExportError::RendererFailed:
        return "无法生成视频：影片画面无法绘制。";
    case ExportError::TempFolderFailed:
        return "无法生成视频：临时文件夹无法写入。";
    case ExportError::FrameUnreadable:
        return "无法生成视频：影片画面无法读取。";
    case ExportError::OutputNotCreated:
        return "无法保存视频：所选文件夹不能写入，请换一个文件夹。";
    case ExportError::OutputWriteFailed:
        return "无法保存视频：写入视频文件时出错。";
    case ExportError::DiskFull:
        return "无法生成视频：磁盘已满，请清理磁盘空间后再试。";
    case ExportError::FileTooLarge: return "无法生成视频：文件超过了系统允许本程序写入的大小。";
    case ExportError::OutOfMemory: return "无法生成视频：内存不足，请关闭其他程序后再试。";
    case ExportError::AudioUnreadable:
        return "背景音乐无法读取，视频中没有声音。";
    }
    // Reached only for a value outside the enumerators, which gets the same empty text as None.
    return "";
}

void ExportOutcome::Note(ExportError reason, const std::string &reasonDetail)
{
    // The audio notice never becomes the error, so a job without sound can still succeed; a later
    // notice replaces the earlier detail.
    if (reason == ExportError::AudioUnreadable) {
        audioLeftOut = true;
        audioDetail = reasonDetail;
    } else if (error == ExportError::None) {
        error = reason;
        detail = reasonDetail;
    }
}

} // namespace quillo::exporter
