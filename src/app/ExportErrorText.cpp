/*
 * Turns the export worker's error codes into the sentences the user reads, and tells which error
 * still leaves a usable video.
 */
#include "app/ExportErrorText.h"

using quillo::exporter::ExportError;

QString ExportErrorText(ExportError error)
{
    switch (error) {
    case ExportError::RendererMissing:
        return QStringLiteral("生成失败：影片播放组件无法使用，没有生成视频。建议您重新安装本软件。");
    case ExportError::RendererFailed:
        return QStringLiteral("生成失败：预览影片无法打开或播放。请先预览主图视频，再生成。");
    case ExportError::FrameUnreadable:
        return QStringLiteral("生成失败：影片的画面无法读取，没有生成视频。");
    case ExportError::OutputNotCreated:
        return QStringLiteral("生成失败：无法创建视频文件。请确认所选文件夹存在并且可以写入。");
    case ExportError::OutputWriteFailed:
        return QStringLiteral("生成失败：写入视频文件时出错，磁盘可能已满。");
    case ExportError::AudioUnreadable:
        return QStringLiteral("MP3 音乐无法读取，视频没有声音。");
    }
    // Reached only for a value no case names, as the switch has no default.
    return QStringLiteral("生成失败：视频没有完整生成。");
}

bool ExportErrorKeepsVideo(ExportError error)
{
    return error == ExportError::AudioUnreadable;
}
