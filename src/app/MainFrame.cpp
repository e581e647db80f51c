#include "app/MainFrame.h"

#include "app/Desktop.h"
#include "app/ExportBridge.h"
#include "app/LeftFrame.h"
#include "app/LeftSplitter.h"
#include "app/OutputDlg.h"
#include "app/PreviewSWFView.h"
#include "app/QuilloApp.h"
#include "app/Resource.h"
#include "app/SaveDlg.h"
#include "app/XListView.h"
#include "model/SlideList.h"
#include "platform/swfplayer/FrameRenderer.h"
#include "platform/tempdir/RunTempFolder.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QToolBar>

using namespace quillo::exporter;

namespace {

// The worker's reason in plain words; a general one for a reason this window does not know.
QString ReasonText(ExportError error)
{
    const QString text = QString::fromUtf8(ExportErrorText(error));
    return text.isEmpty() ? QStringLiteral("无法生成视频：视频没有完整生成。") : text;
}

// The three toolbar images, cut from one bitmap of square images side by side whose magenta
// pixels are transparent.
QList<QIcon> ToolbarImages()
{
    InitWindowResources();
    const QPixmap strip(":/toolbar.bmp");
    QPixmap transparent = strip;
    transparent.setMask(strip.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    QList<QIcon> icons;
    const int side = strip.height();
    for (int x = 0; side > 0 && x + side <= strip.width(); x += side)
        icons << QIcon(transparent.copy(x, 0, side, side));
    return icons;
}

// One of the frame's own commands: a toolbar button or a shortcut of the hidden File menu.
struct FrameCommand {
    int id;
    const char *name;
    const char *text; // also the tip
    int image;        // the toolbar button's image; -1: no button
    void (CMainFrame::*handler)();
    QKeySequence key;
};

// The command's action with its text, tip, image and shortcut, which works without a visible menu.
QAction *NewFrameCommand(const FrameCommand &row, const QList<QIcon> &images, QWidget &frame)
{
    auto *command = new QAction(QString::fromUtf8(row.text), &frame);
    command->setObjectName(row.name);
    command->setToolTip(command->text());
    if (row.image >= 0 && row.image < images.size())
        command->setIcon(images[row.image]);
    if (!row.key.isEmpty()) {
        command->setShortcut(row.key);
        command->setShortcutContext(Qt::WindowShortcut);
    }
    frame.addAction(command);
    return command;
}

} // namespace

CMainFrame::RendererFactory CMainFrame::PlayerRenderer()
{
    return [] { return quillo::swfplayer::CreateFrameRenderer(); };
}

CMainFrame::CMainFrame(RendererFactory rendererFactory)
    : m_strTempSwfPath(quillo::RunTempFolder() + "MarqoSP.swf"),
      m_exportThread(std::move(rendererFactory)),
      m_wndToolBar(new QToolBar(this)),
      m_wndSplitter(nullptr)
{
    g_slidesChangedSinceBuild = 1; // no movie of the list yet
    OnCreate();
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
    std::remove(m_strTempSwfPath.c_str());
    g_slideList.clear(); // every record with its thumbnail, texts and strings
    quillo::RemoveRunTempFolder();
}

void CMainFrame::OnCreate()
{
    OnCreateClient();
    CreateCommands();

    m_wndToolBar->setObjectName("AFX_IDW_TOOLBAR");
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setFloatable(false);
    m_wndToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_wndToolBar->setFixedHeight(32);
    m_wndToolBar->setIconSize(QSize(24, 24));
    for (int button : {ID_FILE_ADD_PHOTOS, ID_FILE_PREVIEW, ID_FILE_PUBLISH})
        m_wndToolBar->addAction(m_commands.value(button));
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    setWindowTitle(QString::fromUtf8(AFX_IDS_APP_TITLE));
    setWindowIcon(QIcon(":/icons/quillo.png"));
    setMinimumSize(900, 630);
    move(theApp.m_nWindowX, theApp.m_nWindowY);
    resize(theApp.m_nWindowWidth, theApp.m_nWindowHeight);
    setMenuBar(nullptr);

    m_pOutputDlg = new COutputDlg(this);
    m_pOutputDlg->hide();

    ConnectExportBridge();
    m_exportThread.m_hNotifyWnd = m_exportBridge;
    m_exportThread.Start();
}

void CMainFrame::OnCreateClient()
{
    m_wndSplitter = new CLeftSplitter(this);
    m_wndSplitter->setObjectName("AFX_IDW_PANE_FIRST");
    m_leftPane = new CLeftFrame(m_wndSplitter);
    m_previewPane = new CPreviewSWFView(m_wndSplitter);
    connect(m_previewPane, &CPreviewSWFView::SwfPathChanged, this,
            [this](const std::string &swfPath) { m_strTempSwfPath = swfPath; });
    connect(m_leftPane->GetListView(), &XListView::StateChanged, this, &CMainFrame::OnListChanged);
    m_wndSplitter->addWidget(m_leftPane);
    m_wndSplitter->addWidget(m_previewPane);
    // The left column keeps its width when the window changes size; the preview takes the rest.
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndSplitter->SetColumnInfo(0, theApp.m_nLeftPaneWidth, 10);
    m_wndSplitter->SetColumnInfo(1, 900 - theApp.m_nLeftPaneWidth, 10);
    setCentralWidget(m_wndSplitter);
}

void CMainFrame::CreateCommands()
{
    const FrameCommand rows[] = {
        {ID_FILE_NEW, "ID_FILE_NEW", "", -1, nullptr, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ID_FILE_OPEN, "ID_FILE_OPEN", "", -1, nullptr, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {ID_FILE_SAVE, "ID_FILE_SAVE", "", -1, nullptr, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ID_FILE_SAVE_AS, "ID_FILE_SAVE_AS", "", -1, nullptr, {}},
        {ID_FILE_PUBLISH, "ID_FILE_PUBLISH", IDS_TB_PUBLISH, 2, &CMainFrame::OnPublish, {}},
        {ID_FILE_ADD_PHOTOS, "ID_FILE_ADD_PHOTOS", IDS_TB_ADD_PHOTOS, 0, &CMainFrame::OnAddPhotos, {}},
        {ID_FILE_PREVIEW, "ID_FILE_PREVIEW", IDS_TB_PREVIEW, 1, &CMainFrame::OnPreview, {}},
    };
    const QList<QIcon> images = ToolbarImages();
    for (const FrameCommand &row : rows) {
        QAction *command = NewFrameCommand(row, images, *this);
        // New, Open, Save and Save As have no effect: the program keeps no document file.
        if (row.handler)
            connect(command, &QAction::triggered, this, row.handler);
        m_commands.insert(row.id, command);
    }
    // The ids of the hidden Edit menu name commands set up elsewhere: its Add photos is the
    // toolbar's, the others are the left pane's and its list's, which they enable themselves.
    const XListView *list = m_leftPane->GetListView();
    const std::pair<int, QAction *> sameCommands[] = {
        {ID_EDIT_ADD_PHOTOS, m_commands.value(ID_FILE_ADD_PHOTOS)},
        {ID_EDIT_REMOVE, list->RemoveCommand()},
        {ID_EDIT_MOVE_UP, list->MoveUpCommand()},
        {ID_EDIT_MOVE_DOWN, list->MoveDownCommand()},
        {ID_EDIT_SHUFFLE, m_leftPane->ShuffleCommand()},
    };
    for (const auto &[id, command] : sameCommands)
        m_commands.insert(id, command);
}

QAction *CMainFrame::Command(int id) const
{
    return m_commands.value(id);
}

void CMainFrame::OnAddPhotos()
{
    m_leftPane->OnAddPhotos();
}

void CMainFrame::OnListChanged()
{
    // Without slides the last movie shows nothing that is in the list.
    if (g_slideCount < 1)
        m_previewPane->DropMovie();
}

void CMainFrame::OnPreview()
{
    m_leftPane->GetListView()->CommitEdit(); // a value being typed belongs to the list
    if (m_bBusy) {
        quillo::app::AfxMessageBox(QString::fromUtf8(IDS_BUSY_EXPORTING), QMessageBox::Ok,
                                   QMessageBox::Warning, this);
        return;
    }
    m_previewPane->BuildAndPreview(m_strTempSwfPath); // the new movie's name comes back
}

void CMainFrame::OnPublish()
{
    m_leftPane->GetListView()->CommitEdit();
    if (m_bBusy) {
        quillo::app::AfxMessageBox(QString::fromUtf8(IDS_BUSY_EXPORTING), QMessageBox::Ok,
                                   QMessageBox::Warning, this);
        return;
    }
    if (g_slideCount < 1) {
        quillo::app::AfxMessageBox(QString::fromUtf8(IDS_NO_SLIDES), QMessageBox::Ok,
                                   QMessageBox::Information, this);
        return;
    }
    // The video is rendered from the movie that plays; when the list changed since that movie was
    // built, or none was built yet, it is built first, with Preview's question and progress.
    if (g_slidesChangedSinceBuild && !m_previewPane->BuildAndPreview(m_strTempSwfPath))
        return;
    CSaveDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QByteArray mp4 = dialog.m_strMp4Path.toUtf8();
    m_exportThread.SetMp4Path(mp4.constData());
    m_exportThread.m_szSwfPath = m_strTempSwfPath;
    m_exportThread.SetVideoCodec(dialog.m_videoCodec);
    if (!dialog.m_strMp3Path.isEmpty()) {
        m_exportThread.SetMp3Path(dialog.m_strMp3Path.toUtf8().constData());
        m_exportThread.m_bHasAudio = 1;
    } else {
        m_exportThread.m_bHasAudio = 0;
    }
    m_exportThread.PostThreadMessage(WM_EXPORT_START);
    m_bBusy = 1;
    m_pOutputDlg->m_szVideoPath = dialog.m_strMp4Path;
    m_pOutputDlg->SetVideoCodec(dialog.m_videoCodec);
    m_pOutputDlg->SetProgress(0);
    m_pOutputDlg->SetFinished(false);
    m_pOutputDlg->show();
    m_pOutputDlg->raise();
}

// The worker's signals are queued, as they come from its thread: each reaches its slot on this
// thread, in the order sent.
void CMainFrame::ConnectExportBridge()
{
    m_exportBridge = new CExportBridge(this);
    connect(m_exportBridge, &CExportBridge::progress, this, &CMainFrame::OnExportProgress, Qt::QueuedConnection);
    connect(m_exportBridge, &CExportBridge::done, this, &CMainFrame::OnExportDone, Qt::QueuedConnection);
    connect(m_exportBridge, &CExportBridge::rendererMissing, this, &CMainFrame::OnRendererMissing,
            Qt::QueuedConnection);
}

void CMainFrame::OnExportProgress(long frame, long frameCount)
{
    if (m_pOutputDlg && frameCount > 0)
        m_pOutputDlg->SetProgress(int(std::trunc(double(frame) * 100.0 / double(frameCount))));
}

void CMainFrame::OnExportDone(const ExportOutcome &outcome)
{
    if (m_pOutputDlg) {
        if (outcome.succeeded)
            m_pOutputDlg->SetProgress(100);
        m_pOutputDlg->SetFinished(true);
        if (!outcome.succeeded)
            m_pOutputDlg->SetFailed(ReasonText(outcome.error), QString::fromStdString(outcome.detail));
        else if (outcome.audioLeftOut)
            m_pOutputDlg->SetNote(ReasonText(ExportError::AudioUnreadable),
                                  QString::fromStdString(outcome.audioDetail));
    }
    m_bBusy = 0;
    if (m_bCloseWhenDone) {
        m_bCloseWhenDone = false;
        // The window was hidden when the user closed it, so this close does not count as the
        // last window's: the program ends here, as it would have then.
        if (close() && QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
    }
}

void CMainFrame::OnRendererMissing()
{
    quillo::app::AfxMessageBox(QString::fromUtf8(IDS_INSTALL_INCOMPLETE), QMessageBox::Ok,
                               QMessageBox::Warning, this);
    emit quitRequested();
    QCoreApplication::quit();
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_bActivated) {
        m_bActivated = true;
        ActivateFrame();
    }
}

void CMainFrame::ActivateFrame()
{
    // Now that the window has its size, the left column gets its width.
    if (QLayout *frameLayout = layout())
        frameLayout->activate();
    m_wndSplitter->SetColumnInfo(0, theApp.m_nLeftPaneWidth, 10);
    theApp.m_strCmdFile.clear();
}

void CMainFrame::OnSysCommand()
{
    if (m_bBusy && m_pOutputDlg) {
        m_pOutputDlg->show();
        m_pOutputDlg->raise();
    }
}

void CMainFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        OnSysCommand();
    QMainWindow::changeEvent(event);
}

void CMainFrame::moveEvent(QMoveEvent *event)
{
    if (isVisible())
        OnSysCommand();
    QMainWindow::moveEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_bBusy && !m_bDestroyed) {
        // The job finishes its MP4 before the program ends. Until then the window is gone but
        // the output dialog stays, showing the progress, so that nobody takes the program for
        // ended; the window closes when the job is done.
        event->ignore();
        m_bCloseWhenDone = true;
        hide();
        OnSysCommand();
        return;
    }
    OnClose();
    OnDestroy();
    event->accept();
}

void CMainFrame::OnClose()
{
    delete m_pOutputDlg;
}

void CMainFrame::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // A running job finishes its MP4 first; the window is gone meanwhile.
    hide();
    m_exportThread.Stop();
}
