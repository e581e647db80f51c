#pragma once
// The small box that edits a slide's display time or transition time in place, over the cell in
// the slide list. It types digits only; Enter, the loss of the keyboard focus or a command that
// reads the list (Commit) stores the value by the rules below, and the box then removes itself
// (exactly once, whichever way the edit ends). Esc does not cancel.

#include "model/WinTypes.h"

#include <QLineEdit>

class CSlideItem;

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget *parent);
    ~CNumEdit() override;

    CSlideItem *m_pSlide = nullptr; // the slide whose value is edited; not owned
    BYTE m_nMode = 0;               // 0: display time, 1: transition time

    // The value a text stands for: its leading decimal digits (0 without any; the largest
    // number when they overflow) clamped to 0..999.
    static int ClampedValue(const QString &text);
    // Stores a clamped value by the mode's rules: display time at least 1; transition time 0
    // for a slide without transition, else at least 1. Marks the slide list as edited.
    static void StoreValue(CSlideItem &slide, BYTE mode, int value);

    // Stores the text and removes the box, as Enter does; later calls do nothing.
    void Commit();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_bFinished = false;
};
