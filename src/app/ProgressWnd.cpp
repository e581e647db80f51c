#include "app/ProgressWnd.h"

#include "app/Desktop.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace {
constexpr auto kSection = "ProgressWndSettings";
}

CProgressWnd::CProgressWnd(QWidget *parent, const QString &title, bool smooth)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_text(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(title);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(260);
    m_bar->setTextVisible(smooth);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressWnd::OnCancel);
    SetRange(0, 100, 1);
}

CProgressWnd::~CProgressWnd()
{
    if (isVisible())
        SavePosition();
}

void CProgressWnd::GoModal()
{
    setWindowModality(Qt::ApplicationModal);
    RestorePosition();
    show();
    raise();
    activateWindow();
    PeekAndPump(m_bCancelOnEsc);
}

void CProgressWnd::SetRange(int lower, int upper, int step)
{
    m_bar->setRange(lower, upper);
    m_bar->setValue(lower);
    m_step = step;
}

void CProgressWnd::SetText(const QString &text)
{
    m_text->setText(text);
}

int CProgressWnd::SetPos(int pos)
{
    const int previous = m_bar->value();
    m_bar->setValue(std::clamp(pos, m_bar->minimum(), m_bar->maximum()));
    return previous;
}

int CProgressWnd::StepIt()
{
    return SetPos(m_bar->value() + m_step);
}

int CProgressWnd::GetPos() const
{
    return m_bar->value();
}

bool CProgressWnd::PeekAndPump(bool cancelOnEscKey)
{
    m_bCancelOnEsc = cancelOnEscKey;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !m_bCancelled;
}

void CProgressWnd::OnCancel()
{
    m_bCancelled = true;
}

void CProgressWnd::reject()
{
    OnCancel();
}

// Esc typed into this window cancels, as its Cancel button does, unless the last pump asked
// otherwise. Keys typed into other windows are theirs: a message box shown over this window
// closes on its Esc and cancels nothing.
void CProgressWnd::keyPressEvent(QKeyEvent *event)
{
    if (!m_bCancelOnEsc && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressWnd::SavePosition()
{
    // Writing the settings file waits for the disk; a window left where it was has nothing new.
    if (m_savedPos == pos())
        return;
    const std::unique_ptr<QSettings> settings = quillo::app::ProgramSettings();
    settings->beginGroup(kSection);
    settings->setValue("X", pos().x());
    settings->setValue("Y", pos().y());
}

// The saved position when it is still on a screen, else centred over the main window.
void CProgressWnd::RestorePosition()
{
    adjustSize();
    const std::unique_ptr<QSettings> settings = quillo::app::ProgramSettings();
    settings->beginGroup(kSection);
    bool hasX = false, hasY = false;
    const QPoint saved(settings->value("X").toInt(&hasX), settings->value("Y").toInt(&hasY));
    if (hasX && hasY)
        m_savedPos = saved;
    if (hasX && hasY && QGuiApplication::screenAt(saved + QPoint(10, 10)) != nullptr) {
        move(saved);
        return;
    }
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
}
