#pragma once
// The main window's command ids and most of its own texts (title, message boxes, toolbar tips),
// under their resource names. The dialogs, the slide list's menus and cells, the preview, the
// left pane's toolbar and file dialog, and the export's error texts are kept beside the code that
// shows them.

// Commands
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PUBLISH = 32771;
constexpr int ID_FILE_ADD_PHOTOS = 32904;
constexpr int ID_EDIT_ADD_PHOTOS = 32905;
constexpr int ID_EDIT_REMOVE = 32906;
constexpr int ID_EDIT_MOVE_UP = 32907;
constexpr int ID_EDIT_MOVE_DOWN = 32908;
constexpr int ID_EDIT_SHUFFLE = 32909;
constexpr int ID_FILE_PREVIEW = 32910;

// The application's name: the main window's title and the caption of its message boxes.
inline constexpr char AFX_IDS_APP_TITLE[] = "Lumivo----只用三步，就输出Marqo主图视频";

inline constexpr char IDS_NO_FLASH[] =
    "没有找到安装的 FLASH 版本，它是本软件运行的必需的元件.\n\n您希望现在就安装它吗？";
inline constexpr char IDS_NO_SLIDES[] = "请首先添加图片文件，并在下面的窗口中预览您的主图视频。";
inline constexpr char IDS_BUSY_EXPORTING[] = "正在生成主图视频中，请稍等...";
inline constexpr char IDS_INSTALL_INCOMPLETE[] = "很遗憾，您的软件安装不完整。建议您重新安装。";
// A file named on the command line that cannot be opened.
inline constexpr char IDS_CANNOT_OPEN_FILE[] = "无法打开文件“%1”。";

// Toolbar buttons
inline constexpr char IDS_TB_ADD_PHOTOS[] = "添加图片（可同时添加多个，图片宽带高度接近为宜）";
inline constexpr char IDS_TB_PREVIEW[] = "预览主图视频";
inline constexpr char IDS_TB_PUBLISH[] = "生成主图视频";
// The run's private temporary folder cannot be made.
inline constexpr char IDS_NO_TEMP_FOLDER[] = "无法创建临时文件夹：%1";
