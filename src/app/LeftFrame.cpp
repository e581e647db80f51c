#include "app/LeftFrame.h"

#include "app/FileDialogDates.h"
#include "app/ProgressWnd.h"
#include "app/Resource.h"
#include "app/SlideListCommands.h"
#include "app/XListView.h"
#include "model/SlideItem.h"
#include "model/SlideList.h"
#include "model/ThumbnailPrefetcher.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A list of invalid names longer than this is shown at once and started afresh.
constexpr std::size_t kInvalidNamesLimit = 1024;

// Keeps the progress window responsive while the next photo is still being decoded. False when
// the user cancelled meanwhile.
bool WaitForThumbnail(ThumbnailPrefetcher &prefetcher, CProgressWnd &progress)
{
    while (!prefetcher.NextReady()) {
        if (!progress.PeekAndPump(true)) {
            prefetcher.Cancel();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Names of skipped photos, one a line, shown in a box under `what` whenever the list grows
// long and at the end.
class SkippedNames {
public:
    SkippedNames(CProgressWnd &progress, const char *what) : m_progress(progress), m_what(what) {}
    void Add(const std::string &fullPath)
    {
        m_names += fullPath.substr(fullPath.find_last_of('/') + 1) + "\n";
        if (m_names.size() > kInvalidNamesLimit)
            Show();
    }
    void ShowRest()
    {
        if (!m_names.empty())
            Show();
    }

private:
    void Show()
    {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(AFX_IDS_APP_TITLE),
                        QString::fromUtf8(m_names) + QString::fromUtf8(m_what), QMessageBox::Ok, &m_progress);
        box.exec();
        m_names.clear();
    }

    CProgressWnd &m_progress;
    const char *m_what;
    std::string m_names;
};

// The Add dialog. It lists JPEG photos, but a photo of any format the program reads can be
// added by typing its name. Qt takes the listed files that the typed names select over the names
// themselves, which drops every typed name the list does not show; here the typed names decide,
// so that each is added, or the dialog says which one it cannot find.
class CPhotoFileDialog : public QFileDialog {
public:
    CPhotoFileDialog(QWidget *owner, const QString &title) : QFileDialog(owner, title)
    {
        // Qt greys the Open button while a typed name is not in the list. Any typed name may be
        // opened here: one that names no file is told when the dialog is accepted. This runs
        // after Qt's own handling of each change of the field.
        auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (nameField != nullptr && buttons != nullptr)
            connect(nameField, &QLineEdit::textChanged, this, [buttons](const QString &text) {
                if (QPushButton *open = buttons->button(QDialogButtonBox::Open); open != nullptr && !text.isEmpty())
                    open->setEnabled(true);
            });
    }

protected:
    void accept() override
    {
        auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
        if (nameField != nullptr && list != nullptr && !nameField->text().isEmpty() && !SelectionHasQuote(*list))
            list->selectionModel()->clearSelection(); // the names in the field are the files
        QFileDialog::accept();
    }

private:
    // The field quotes each name when it holds several, so a name with a quote of its own can
    // only be taken from the selection.
    static bool SelectionHasQuote(const QAbstractItemView &list)
    {
        const QModelIndexList rows = list.selectionModel()->selectedRows();
        return std::any_of(rows.begin(), rows.end(),
                           [](const QModelIndex &row) { return row.data().toString().contains('"'); });
    }
};

// The photos the user picks in the file dialog; nothing when the dialog is cancelled.
std::optional<QStringList> ChoosePhotos(QWidget *owner)
{
    CPhotoFileDialog dialog(owner, QStringLiteral("Select Images"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Photo names end in .JPG or .jpg alike on this system, whatever the file manager matches.
    dialog.setNameFilter(QStringLiteral("图像文件(*.JPG *.jpg *.Jpg *.JPEG *.jpeg *.Jpeg)"));
    quillo::app::ShowDatesInProgramLocale(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

// The pan/zoom preset that suits the thumbnail's shape: landscape left to right, portrait top
// to bottom, square zooming in.
void ApplyPresetByShape(CSlideItem &slide, const quillo::imaging::Image &thumbnail)
{
    const unsigned w = static_cast<unsigned>(thumbnail.Width());
    const unsigned h = static_cast<unsigned>(thumbnail.Height());
    if (w > h)
        slide.SetLeftToRightPreset();
    else if (w < h)
        slide.SetTopToBottomPreset();
    else
        slide.SetZoomInPreset();
}

// A new slide of the photo at `fullPath` with its decoded thumbnail, appended to the list; false
// when the photo did not decode.
bool AppendSlide(const std::string &fullPath, CDecodedThumbnail decoded)
{
    auto slide = std::make_unique<CSlideItem>();
    const quillo::imaging::Image *thumbnail =
        slide->SetImagePath(fullPath) ? slide->AdoptThumbnail(std::move(decoded)) : nullptr;
    if (thumbnail == nullptr)
        return false;
    ApplyPresetByShape(*slide, *thumbnail);
    g_slideList.push_back(std::move(slide));
    ++g_slideCount;
    MarkSlidesModified();
    return true;
}

// Adds a slide for each photo in the dialog's order, one progress step each, until the user
// cancels; the files that are no photos are listed in a message box.
void AddPhotos(const QStringList &paths, CProgressWnd &progress)
{
    // The photos are decoded ahead on the other cores, in the dialog's order; this thread still
    // takes them one per progress step, so the order, the steps and Cancel stay as they were.
    std::vector<std::string> fullPaths;
    std::vector<std::string> decodePaths; // empty where the path is refused: nothing to decode
    for (const QString &path : paths) {
        fullPaths.push_back(path.toStdString());
        decodePaths.push_back(IsImagePathTooLong(fullPaths.back()) ? std::string() : fullPaths.back());
    }
    ThumbnailPrefetcher prefetcher(std::move(decodePaths));

    SkippedNames invalid(progress, "The above invalid image files will be skipped.");
    SkippedNames tooLong(progress, "The paths of the above image files are too long for the system to open; "
                                   "they will be skipped.");
    for (const std::string &fullPath : fullPaths) {
        if (!WaitForThumbnail(prefetcher, progress))
            break;
        std::optional<CDecodedThumbnail> decoded = prefetcher.Next();
        if (!decoded)
            break;
        if (IsImagePathTooLong(fullPath))
            tooLong.Add(fullPath);
        else if (!AppendSlide(fullPath, std::move(*decoded)))
            invalid.Add(fullPath);
        progress.StepIt();
        if (!progress.PeekAndPump(true))
            break;
    }
    invalid.ShowRest();
    tooLong.ShowRest();
}

// After adding to a list without a selection, the first slide is selected.
void SelectFirstSlideIfNone(XListView &view)
{
    if (g_slideCount > 0 && view.m_nSelCount == 0) {
        g_slideList.front()->m_bSelected = 1;
        view.m_nAnchor = 1;
        view.m_nSelCount = 1;
    }
}

} // namespace

CLeftFrame::CLeftFrame(QWidget *parent)
    : QWidget(parent), m_wndToolBar(new QToolBar(this)), m_view(new XListView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    auto *border = new QFrame(this); // the toolbar's top border
    border->setFrameShape(QFrame::HLine);
    border->setFrameShadow(QFrame::Sunken);
    layout->addWidget(border);
    layout->addWidget(m_wndToolBar);

    m_wndToolBar->setIconSize(QSize(16, 16));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setFloatable(false);
    m_wndToolBar->setContentsMargins(0, 0, 0, 0);
    CreateCommands();
    for (QAction *button :
         {m_actAdd, m_view->RemoveCommand(), m_view->MoveUpCommand(), m_view->MoveDownCommand(), m_actShuffle})
        m_wndToolBar->addAction(button);
}

// Add and Shuffle are this pane's own; the buttons between them are the list view's commands.
void CLeftFrame::CreateCommands()
{
    m_actAdd = NewListCommand({"添加图片", 0, "Add", "添加图片"}, this);
    connect(m_actAdd, &QAction::triggered, this, &CLeftFrame::OnAddPhotos);
    m_actShuffle = NewListCommand({"随机打乱图片顺序", 4, "Shuffle", "随机打乱图片顺序"}, this);
    connect(m_actShuffle, &QAction::triggered, this, &CLeftFrame::OnShuffle);
    connect(m_view, &XListView::StateChanged, this, &CLeftFrame::OnUpdateShuffle);
    OnUpdateShuffle();
}

void CLeftFrame::OnUpdateShuffle()
{
    m_actShuffle->setEnabled(g_slideCount > 1);
}

CLeftFrame::~CLeftFrame() = default;

XListView *CLeftFrame::GetListView() const
{
    return m_view;
}

void CLeftFrame::OnAddPhotos()
{
    const std::optional<QStringList> chosen = ChoosePhotos(window());
    if (!chosen)
        return;
    CProgressWnd progress(this, QStringLiteral("Progress"));
    progress.GoModal();
    progress.SetRange(0, static_cast<int>(chosen->size()), 1);
    progress.SetText(QStringLiteral("Loading...\n\nPlease wait"));
    AddPhotos(*chosen, progress);
    SelectFirstSlideIfNone(*m_view);
    m_view->RecalcItemLayout();
}

void CLeftFrame::OnShuffle()
{
    setFocus(Qt::OtherFocusReason);
    const int n = std::min(g_slideCount, 10);
    if (n < 1)
        return;
    const int start = g_slideCount <= 10 ? 0 : std::min(m_view->GetTopIndex(), g_slideCount - 10);
    std::vector<CSlideItem *> window;
    for (auto it = std::next(g_slideList.begin(), start); static_cast<int>(window.size()) < n; ++it)
        window.push_back(it->get());

    // Shuffle the order a random number of times, at least once, all from the C library's
    // generator in this order.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    int rounds = -1;
    for (int k = std::rand() % 10; rounds < k; k = std::rand() % 10) {
        for (int j = 1; j < n; ++j)
            std::swap(order[j], order[std::rand() % (j + 1)]);
        ++rounds;
    }
    // Exchange neighbours of the shuffled order in pairs, the last one with the first when the
    // count is odd: no slide of the window keeps its place.
    for (int i = 0; i < n; i += 2) {
        const int j = i + 1 == n ? 0 : i + 1;
        SwapSlideItems(window[order[i]], window[order[j]]);
    }
    m_view->Invalidate();
    MarkSlidesModified();
}
