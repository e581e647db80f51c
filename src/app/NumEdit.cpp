#include "app/NumEdit.h"

#include "app/SlideListDrawing.h"
#include "model/SlideItem.h"
#include "model/SlideList.h"
#include "model/Transitions.h"

#include <QKeyEvent>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

CNumEdit::CNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setFont(SubstitutedFont("Verdana", 10));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextMargins(0, 0, 0, 0);
    // Digits come from the keyboard only; an input method would bypass the key filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

CNumEdit::~CNumEdit() = default;

int CNumEdit::ClampedValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, 999));
}

void CNumEdit::StoreValue(CSlideItem &slide, BYTE mode, int value)
{
    if (mode == 0)
        slide.m_nDisplayTime = value == 0 ? 1 : value;
    else
        slide.m_nTransitionTime = slide.m_nTransitionId == ID_TRANSITION_NONE ? 0 : std::max(value, 1);
    MarkSlidesModified();
}

namespace {

bool TypesDigit(const QKeyEvent &event)
{
    const QString text = event.text();
    return text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
}

// Whether the key would type a character. A control character as the text is what the window
// system sends along with a key that edits (Delete is U+007F under X11), except for Esc, which
// is dropped like a character so that it never ends the edit.
bool TypesCharacter(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    if (event.key() == Qt::Key_Escape)
        return true;
    return !(text.size() == 1 && text[0].category() == QChar::Other_Control);
}

} // namespace

// Tab is a character like any other here: dropped, so it neither moves the focus nor types.
bool CNumEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CNumEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        Commit();
        return;
    }
    if (key == Qt::Key_Backspace || TypesDigit(*event) || !TypesCharacter(*event)) {
        // Keys that type nothing keep the box's own behaviour: arrows, Home, End, and Delete or
        // Ctrl+A, which X11 sends with a control character as their text.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Letters, signs, spaces and Esc are dropped.
    event->accept();
}

void CNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The box's own context menu (Paste ...) borrows the focus and gives it back: the edit goes on.
    if (event->reason() != Qt::PopupFocusReason)
        Commit();
}

void CNumEdit::Commit()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (m_pSlide != nullptr)
        StoreValue(*m_pSlide, m_nMode, ClampedValue(text()));
    // Hand the focus back to the list before the box goes, so that it does not wander to
    // another widget of the window; the list's repaint then shows the stored value.
    if (hasFocus() && parentWidget() != nullptr)
        parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
    deleteLater();
}
