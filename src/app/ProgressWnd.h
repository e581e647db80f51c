#pragma once
// The progress window of long operations (adding photos, building a preview): a title, a text,
// a bar with a range and a step, and a Cancel button. It is modal over the main window while
// open; the operation calls PeekAndPump after each step so that windows keep repainting, and
// stops when Cancelled() says the user pressed Esc or Cancel. The window remembers where the
// user last put it (the program's settings, section "ProgressWndSettings", keys X, Y).

#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressWnd : public QDialog {
    Q_OBJECT
public:
    CProgressWnd(QWidget *parent, const QString &title, bool smooth = false);
    ~CProgressWnd() override;

    // Shows the window and makes it modal over the whole application.
    void GoModal();

    void SetRange(int lower, int upper, int step = 1);
    void SetText(const QString &text);
    int SetPos(int pos);  // returns the previous position
    int StepIt();         // one step; returns the previous position
    int GetPos() const;

    // Handles pending events. With cancelOnEscKey an Esc typed into this window meanwhile
    // cancels; the Cancel button and the close box always do. Returns true while not cancelled.
    bool PeekAndPump(bool cancelOnEscKey = true);
    bool Cancelled() const { return m_bCancelled; }

public slots:
    void OnCancel();

protected:
    void reject() override;  // Esc and the close box cancel instead of closing
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SavePosition();
    void RestorePosition();

    QLabel *m_text;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    int m_step = 1;
    bool m_bCancelled = false;
    bool m_bCancelOnEsc = true;
    std::optional<QPoint> m_savedPos; // the position read from the settings, if any
};
