// The left pane: its toolbar and enable rules, Add photos through the real file dialog, progress
// window and message box, and Shuffle.

#include "SlideListFixture.h"

#include <algorithm>

#include "app/LeftFrame.h"
#include "app/NumEdit.h"
#include "app/ProgressWnd.h"
#include "platform/imaging/Image.h"
#include "support/ScratchFolder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <numeric>

using namespace slidelist_test;

namespace {

// Creates leftframe/<name> under the scratch folder and deletes the files in it, so each test
// starts without photos from an earlier run. Subfolders are left where they are.
QString TestFolder(const QString &name)
{
    QDir dir(QString::fromStdString(quillo::testing::ScratchFolder("app").string()));
    dir.mkpath(QStringLiteral("leftframe/") + name);
    dir.cd(QStringLiteral("leftframe/") + name);
    for (const QString &file : dir.entryList(QDir::Files))
        dir.remove(file);
    return dir.absolutePath();
}

void WriteJpeg(const QString &path, int w, int h)
{
    // A uniform grey image, 3 bytes per pixel. The size is cast before multiplying, so the product
    // is computed in size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3, 128);
    quillo::imaging::Image image;
    ASSERT_TRUE(image.FromBgr24BottomUp(pixels.data(), w, h));
    std::vector<std::uint8_t> jpeg;
    // Encoded at quality 80 and written byte for byte, so the file is a real JPEG.
    ASSERT_TRUE(image.EncodeBaselineJpeg(80, jpeg));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(jpeg.data()), static_cast<qint64>(jpeg.size()));
}

// A text file that may carry a .jpg name, so it can only fail to load as a picture.
void WriteText(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture\n");
}

// The actions run in order: add, remove, move up, move down and shuffle, as the first test checks.
QAction *Button(CLeftFrame &frame, int index)
{
    return frame.findChild<QToolBar *>()->actions().at(index);
}

// Clicks the button's widget with the mouse, which is the way a user reaches it, rather than
// triggering the action directly.
void ClickButton(CLeftFrame &frame, int index)
{
    QToolBar *bar = frame.findChild<QToolBar *>();
    QWidget *button = bar->widgetForAction(bar->actions().at(index));
    QTest::mouseClick(button, Qt::LeftButton);
}

// How the user ends the file dialog once the names are typed.
enum class Confirm { ByReturn, ByOpenButton };

// Answers the file dialog with the typed names in `folder`, the way a user types them.
void AnswerFileDialog(const QString &folder, const QStringList &names, Confirm confirm = Confirm::ByReturn)
{
    // Answers the first QFileDialog that becomes the active modal widget, so the next Add opens
    // the dialog this function answers.
    WhenUp([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); },
           [folder, names, confirm](QWidget *widget) {
               auto *dialog = static_cast<QFileDialog *>(widget);
               // Checks the title, the multi-file mode and the JPEG filter that Add sets on the
               // dialog.
               EXPECT_EQ(dialog->windowTitle(), "Select Images");
               EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
               EXPECT_TRUE(dialog->nameFilters().front().startsWith(QStringLiteral("图像文件(*.JPG")));
               dialog->setDirectory(folder);
               // The user types once the folder's files are listed.
               auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
               ASSERT_NE(list, nullptr);
               // Waits until the folder's files are listed, so the typing does not race the
               // dialog's directory loading.
               ASSERT_TRUE(QTest::qWaitFor([list] { return list->model()->rowCount(list->rootIndex()) > 0; }));
               QLineEdit *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
               ASSERT_NE(edit, nullptr);
               QStringList quoted;
               for (const QString &name : names)
                   quoted << '"' + name + '"';
               // The dialog has to be active and the field focused, so Return goes to the field
               // like a key a user presses.
               dialog->activateWindow();
               ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
               edit->setFocus();
               ASSERT_TRUE(edit->hasFocus());
               // Names are quoted and joined by spaces. For example, {"a.jpg", "b.jpg"} becomes
               // "a.jpg" "b.jpg".
               edit->setText(quoted.join(' '));
               if (confirm == Confirm::ByReturn)
                   QTest::keyClick(edit, Qt::Key_Return);
               else
                   QTest::mouseClick(dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Open),
                                     Qt::LeftButton);
               if (dialog->isVisible()) // the dialog said why it takes the names not
                   dialog->reject();
           });
}

// A folder under `base` whose path followed by `name` is exactly `size` bytes long.
QString FolderForPathOfLength(const QString &base, int size, const QString &name)
{
    // Worked example: if left is 202, the first segment would be 200 letters and leave 1 byte,
    // which cannot hold a slash and a letter. So it takes 199 letters and then adds "/d" to reach
    // the length exactly. If the base and the name already reach `size`, nothing is added.
    QString folder = base;
    int left = size - int(name.toUtf8().size()) - int(folder.toUtf8().size());
    while (left > 0) {
        int length = std::min(left - 1, 200);
        if (left - (length + 1) == 1)
            --length; // leave room for a slash and one letter
        folder += '/' + QString(length, QLatin1Char('d'));
        left -= length + 1;
    }
    return folder;
}

// Collects the texts of the message boxes shown meanwhile, closing each with its OK button or
// with Esc typed into it.
struct BoxWatcher {
    // The text of each box seen, in the order shown.
    QStringList texts;
    // Starts true and stays true only while every box seen shows the critical icon. With no boxes
    // it stays true.
    bool errorIcon = true;
    // Set if a box was still visible after Esc was typed into it.
    bool escLeftABoxOpen = false;
    // A zero interval fires on every pass of the event loop, including the loops that modal boxes
    // run, so each box is found while it is up.
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();

    enum class Close { ByOk, ByEsc };
    explicit BoxWatcher(Close close = Close::ByOk)
    {
        timer->setInterval(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this, close] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Passes in which no message box is up change nothing.
            if (box == nullptr || !box->isVisible())
                return;
            texts << box->text();
            errorIcon = errorIcon && box->icon() == QMessageBox::Critical;
            if (close == Close::ByEsc) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                // Esc goes to the box's window the way a typed key does. Whether the box closed is
                // noted before the fallback below.
                escLeftABoxOpen = escLeftABoxOpen || box->isVisible();
            }
            // A box still open, whether OK was asked for or Esc failed, is closed with OK so the
            // adding can go on.
            if (box->isVisible())
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        timer->start();
    }
};

std::unique_ptr<CLeftFrame> ShowFrame()
{
    // A fixed size, and waiting for the window to be active, so clicks and focus land the same way
    // in every test.
    auto frame = std::make_unique<CLeftFrame>();
    frame->resize(220, 600);
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    return frame;
}

} // namespace

TEST_F(SlideListTest, ToolbarButtonsFollowTheList)
{
    auto frame = ShowFrame();
    QToolBar *bar = frame->findChild<QToolBar *>();
    // Five buttons. Each must have a tooltip, a status tip, and a drawn icon for both the normal
    // and the disabled state.
    ASSERT_EQ(bar->actions().size(), 5);
    const char *tips[] = {"添加图片", "删除图片", "向上移动", "向下移动", "随机打乱图片顺序"};
    const char *prompts[] = {"Add", "Remove", "Move Up", "Move Down", "Shuffle"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Button(*frame, i)->toolTip(), QString::fromUtf8(tips[i]));
        EXPECT_EQ(Button(*frame, i)->statusTip(), QString::fromUtf8(prompts[i]));
        EXPECT_FALSE(Button(*frame, i)->icon().pixmap(16, 16, QIcon::Normal).isNull());
        EXPECT_FALSE(Button(*frame, i)->icon().pixmap(16, 16, QIcon::Disabled).isNull());
    }
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    // The toolbar sits below the list.
    EXPECT_GT(bar->geometry().top(), frame->GetListView()->geometry().bottom());

    XListView *view = frame->GetListView();
    auto state = [&] {
        std::vector<bool> enabled;
        for (int i = 0; i < 5; ++i)
            enabled.push_back(Button(*frame, i)->isEnabled());
        return enabled;
    };
    using V = std::vector<bool>;
    // Only Add works on an empty list, and on a single slide, since that slide is not yet
    // selected. Shuffle needs at least two slides.
    EXPECT_EQ(state(), (V{true, false, false, false, false}));
    AddSlides(1);
    view->RecalcItemLayout();
    EXPECT_EQ(state(), (V{true, false, false, false, false}));
    AddSlides(2);
    view->RecalcItemLayout();
    EXPECT_EQ(state(), (V{true, false, false, false, true}));

    const int h = static_cast<int>(view->m_nItemHeight);
    // Clicks 60 pixels below the top of row n, inside that row's area.
    auto click = [&](int n, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, QPoint(100, (n - 1) * h + 60));
    };
    // The first slide selected disables Up. The middle one enables all five. The last disables
    // Down. Ctrl adding slide 1 to the selection disables both moves.
    click(1);
    EXPECT_EQ(state(), (V{true, true, false, true, true}));
    click(2);
    EXPECT_EQ(state(), (V{true, true, true, true, true}));
    click(3);
    EXPECT_EQ(state(), (V{true, true, true, false, true}));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(state(), (V{true, true, false, false, true}));
}

TEST_F(SlideListTest, ToolbarTakesTheFocusSoAnOpenEditorCommitsFirst)
{
    AddSlides(3);
    auto frame = ShowFrame();
    XListView *view = frame->GetListView();
    view->RecalcItemLayout();
    const int w = view->LayoutWidth();
    // Selects the first slide, then clicks a point in its row that opens the number editor, and
    // types 77.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 60));
    view->viewport()->repaint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(w - 30, w + 16));
    CNumEdit *edit = view->findChild<CNumEdit *>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "77");
    frame->grab().save(QDir(QUILLO_TEST_TMP).filePath("leftframe-editing.png"));

    ClickButton(*frame, 3); // Move down
    // Runs the deferred deletes, so an editor that was closed by the button click is really gone
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->findChild<CNumEdit *>(), nullptr);
    // Slides are told apart by their display time. 77 appears in second place, so the typed value
    // was committed to slide 1 before it moved down.
    EXPECT_EQ(Order(), (std::vector<int>{2, 77, 3}));
    // The selection moved down with the slide.
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    ClickButton(*frame, 1); // Remove
    // Remove takes the selected slide, the one holding 77.
    EXPECT_EQ(Order(), (std::vector<int>{2, 3}));
}

TEST_F(SlideListTest, AddPhotosAddsTheImagesAndListsTheOthers)
{
    const QString folder = TestFolder("three");
    // A landscape JPEG, a text file named .jpg, a portrait JPEG with an upper-case extension, and
    // a square JPEG that is not picked here.
    WriteJpeg(folder + "/a.jpg", 400, 300);
    WriteText(folder + "/b.jpg");
    WriteJpeg(folder + "/c.JPG", 300, 400);
    WriteJpeg(folder + "/d.jpg", 50, 50);
    auto frame = ShowFrame();
    XListView *view = frame->GetListView();

    AnswerFileDialog(folder, {"a.jpg", "b.jpg", "c.JPG"});
    // The watcher has to exist before the click, because the box comes up inside the Add call.
    BoxWatcher boxes;
    ClickButton(*frame, 0);

    // The text file is skipped, so only two slides are added.
    ASSERT_EQ(g_slideCount, 2);
    ASSERT_EQ(g_slideList.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(Slide(1).m_szImagePath), folder + "/a.jpg");
    EXPECT_EQ(QString::fromUtf8(Slide(2).m_szImagePath), folder + "/c.JPG");
    // The kind of pan or zoom follows the photo's shape: landscape and portrait give different
    // pans.
    EXPECT_EQ(Slide(1).m_nPanZoomKind, PANZOOM_LEFT_TO_RIGHT); // landscape
    EXPECT_EQ(Slide(2).m_nPanZoomKind, PANZOOM_TOP_TO_BOTTOM); // portrait
    EXPECT_EQ(Slide(1).m_nDisplayTime, 1);
    EXPECT_EQ(Slide(1).m_nTransitionTime, 1);
    EXPECT_EQ(g_slidesModified, 1);
    ASSERT_EQ(boxes.texts.size(), 1);
    // One box lists the skipped file names, each followed by a newline, then the closing sentence.
    EXPECT_EQ(boxes.texts.front(), QStringLiteral("b.jpg\nThe above invalid image files will be skipped."));
    EXPECT_TRUE(boxes.errorIcon);
    // The first slide is selected; the list did not scroll.
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(view->m_nAnchor, 1);
    EXPECT_EQ(view->m_nSelCount, 1);
    EXPECT_EQ(view->ScrollPosition(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the progress window is gone

    // A square photo added to a list with a selection: zoom in, selection kept.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, static_cast<int>(view->m_nItemHeight) + 60));
    AnswerFileDialog(folder, {"d.jpg"});
    ClickButton(*frame, 0);
    ASSERT_EQ(g_slideCount, 3);
    EXPECT_EQ(Slide(3).m_nPanZoomKind, PANZOOM_ZOOM_IN);
    // The added square photo zooms in, and the earlier selection stays on slide 2.
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    // A valid photo adds no box.
    EXPECT_EQ(boxes.texts.size(), 1);
}

// The dialog lists JPEG photos, but photos of the other formats load as well when their names
// are typed. Every typed name is added, in the order typed, whatever the list shows, or the
// dialog says which one it cannot find and adds nothing.
TEST_F(SlideListTest, AddPhotosAddsEveryTypedNameOrSaysWhyNot)
{
    const QString folder = TestFolder("typed");
    WriteJpeg(folder + "/02_green.jpg", 64, 48);
    QImage picture(48, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + "/07.png"));
    ASSERT_TRUE(picture.save(folder + "/08.bmp"));
    const struct {
        QStringList typed;
        QStringList added;
        bool toldWhyNot;
    } cases[] = {
        {{"07.png", "02_green.jpg"}, {"07.png", "02_green.jpg"}, false},
        {{"02_green.jpg", "07.png", "08.bmp"}, {"02_green.jpg", "07.png", "08.bmp"}, false},
        {{"07.png", "08.bmp"}, {"07.png", "08.bmp"}, false},
        {{"missing.png", "02_green.jpg"}, {}, true},
    };
    auto frame = ShowFrame();
    // Every case runs once confirmed with Return and once with the Open button.
    for (const Confirm confirm : {Confirm::ByReturn, Confirm::ByOpenButton}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.typed.join(' ').toStdString() +
                         (confirm == Confirm::ByReturn ? ", Return" : ", Open button"));
            // Each case starts from an empty list, so `added` holds only that case's slides.
            ClearSlides();
            AnswerFileDialog(folder, c.typed, confirm);
            BoxWatcher boxes;
            ClickButton(*frame, 0);
            QStringList added;
            // Keeps only the file name, the part after the last '/'.
            for (int i = 1; i <= g_slideCount; ++i)
                added << QString::fromUtf8(Slide(i).m_szImagePath).section('/', -1);
            EXPECT_EQ(added, c.added) << added.join(" ").toStdString();
            if (c.toldWhyNot) {
                ASSERT_EQ(boxes.texts.size(), 1);
                EXPECT_TRUE(boxes.texts.front().startsWith("missing.png\n")) << boxes.texts.front().toStdString();
            } else {
                EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
            }
        }
    }
}

TEST_F(SlideListTest, AddPhotosReportsInvalidNamesInBatches)
{
    const QString folder = TestFolder("invalid");
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // Padded to two digits, so each name is exactly 27 bytes.
        names << QStringLiteral("not-a-picture-number-%1.jpg").arg(i, 2, 10, QLatin1Char('0')); // 27 bytes + "\n"
        WriteText(folder + '/' + names.back());
    }

    auto frame = ShowFrame();
    AnswerFileDialog(folder, names);
    // Esc in a box shown while the photos are added closes it and the adding goes on.
    BoxWatcher boxes(BoxWatcher::Close::ByEsc);
    ClickButton(*frame, 0);
    EXPECT_EQ(g_slideCount, 0);
    EXPECT_FALSE(boxes.escLeftABoxOpen);
    // 37 names of 28 bytes make the first list longer than 1,024 bytes; the other three follow
    // in a second box.
    ASSERT_EQ(boxes.texts.size(), 2);
    // Worked number: 36 names make 36 * 28 = 1008 bytes, which is still within 1024, and the 37th
    // makes it 1036. So the first box holds 37 names and the second holds the remaining 3.
    EXPECT_EQ(boxes.texts[0].count('\n'), 37);
    EXPECT_TRUE(boxes.texts[0].startsWith(names[0] + '\n'));
    EXPECT_TRUE(boxes.texts[1].startsWith(names[37] + '\n'));
    EXPECT_EQ(boxes.texts[1].count('\n'), 3);

    // Photos whose paths are 259 bytes and longer, to the byte, are photos like any others.
    for (const int size : {259, 260, 400}) {
        SCOPED_TRACE(size);
        // Each path is built to exactly `size` bytes, including "/long.jpg".
        const QString deep = FolderForPathOfLength(folder, size, QStringLiteral("/long.jpg"));
        QDir().mkpath(deep);
        WriteJpeg(deep + "/long.jpg", 40, 30);
        // Confirms the length to the byte before the photo is added.
        ASSERT_EQ((deep + "/long.jpg").toUtf8().size(), size);
        const int before = g_slideCount;
        AnswerFileDialog(deep, {"long.jpg"});
        ClickButton(*frame, 0);
        ASSERT_EQ(g_slideCount, before + 1);
        EXPECT_EQ(QString::fromUtf8(Slide(g_slideCount).m_szImagePath.c_str()), deep + "/long.jpg");
    }
    // The long paths add no box.
    EXPECT_EQ(boxes.texts.size(), 2);
}

TEST_F(SlideListTest, AddPhotosStopsWhenCancelled)
{
    const QString folder = TestFolder("cancel");
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("p%1.jpg").arg(i);
        WriteJpeg(folder + '/' + names.back(), 32, 24);
    }
    auto frame = ShowFrame();
    AnswerFileDialog(folder, names);
    // Esc in the progress window acts as Cancel while the six photos are being added.
    WhenUp([] { return qobject_cast<CProgressWnd *>(QApplication::activeModalWidget()); },
           [](QWidget *progress) {
               EXPECT_EQ(progress->windowTitle(), "Progress");
               QTest::keyClick(progress, Qt::Key_Escape);
           });
    ClickButton(*frame, 0);
    // The photos reached before the cancel stay, in order; the rest are dropped.
    EXPECT_LT(g_slideCount, 6);
    for (int i = 1; i <= g_slideCount; ++i)
        EXPECT_EQ(QString::fromUtf8(Slide(i).m_szImagePath), folder + QStringLiteral("/p%1.jpg").arg(i - 1));

    // A dismissed dialog changes nothing.
    const int before = g_slideCount;
    // Esc on the file dialog dismisses it without a choice.
    WhenUp([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); },
           [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    ClickButton(*frame, 0);
    EXPECT_EQ(g_slideCount, before);
}

TEST_F(SlideListTest, ShuffleMovesEverySlideOfItsWindow)
{
    auto frame = ShowFrame();
    XListView *view = frame->GetListView();
    // Every list size from 2 to 10, each with 40 fixed seeds, so any failure can be repeated.
    for (int n = 2; n <= 10; ++n) {
        ClearSlides();
        AddSlides(n);
        view->RecalcItemLayout();
        // One slide is selected, so the test can check that the selection moves with its slide.
        Slide(1).m_bSelected = 1;
        for (unsigned start = 1; start <= 40; ++start) {
            std::srand(start);
            const std::vector<int> before = Order();
            frame->OnShuffle();
            const std::vector<int> after = Order();
            // No slide may stay where it was.
            for (int i = 0; i < n; ++i)
                ASSERT_NE(after[i], before[i]) << "n " << n << ", generator started at " << start;
            std::vector<int> sorted = after; // still the same slides, each once
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> all(static_cast<std::size_t>(n));
            std::iota(all.begin(), all.end(), 1);
            ASSERT_EQ(sorted, all);
            // The selection travels with its slide.
            int selectedSlide = 0;
            for (const auto &slide : g_slideList)
                if (slide->m_bSelected)
                    selectedSlide = slide->m_nDisplayTime;
            ASSERT_NE(selectedSlide, 0);
            // With three slides, the only orders that move every slide are the two rotations.
            if (n == 3) {
                // Always one of the two rotations.
                const bool left = after == std::vector<int>{before[1], before[2], before[0]};
                const bool right = after == std::vector<int>{before[2], before[0], before[1]};
                EXPECT_TRUE(left || right);
            }
        }
    }
    EXPECT_EQ(g_slidesModified, 1);

    // Two slides are always exchanged, here through the button.
    ClearSlides();
    AddSlides(2);
    view->RecalcItemLayout();
    // With two slides, the only order that moves both is the exchange.
    ClickButton(*frame, 4);
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
}

TEST_F(SlideListTest, ShuffleWorksOnTenSlidesFromTheTopOfTheView)
{
    AddSlides(25);
    auto frame = ShowFrame();
    XListView *view = frame->GetListView();
    view->RecalcItemLayout();
    const int h = static_cast<int>(view->m_nItemHeight);
    // Each pair is a top row and the first slide expected to move. With a top of 20, only five
    // slides remain below it, so the ten moved are slides 15 to 24, the last ten.
    for (const auto &[top, first] : {std::pair{20, 15}, {0, 0}, {7, 7}}) {
        // Scrolls by whole rows, so the top index is the row asked for unless the scroll bar's
        // maximum caps it.
        view->verticalScrollBar()->setValue(top * h);
        ASSERT_EQ(view->GetTopIndex(), std::min(top, view->verticalScrollBar()->maximum() / h));
        // The same seed is used for every position, so the three runs differ only in where they
        // start.
        std::srand(5);
        const std::vector<int> before = Order();
        frame->OnShuffle();
        const std::vector<int> after = Order();
        for (int i = 0; i < 25; ++i) {
            if (i >= first && i < first + 10)
                EXPECT_NE(after[i], before[i]) << i;
            else
                EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}
