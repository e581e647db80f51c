#pragma once
// The left pane of the main window: the slide list and, along its bottom edge, a toolbar with
// Add, Remove, Move up, Move down and Shuffle. Adding photos and shuffling live here; the buttons
// after Add are the list view's commands, which the view enables.

#include <QWidget>

class QAction;
class QToolBar;
class XListView;

class CLeftFrame : public QWidget {
    Q_OBJECT
public:
    explicit CLeftFrame(QWidget *parent = nullptr);
    ~CLeftFrame() override;

    XListView *GetListView() const;

public slots:
    void OnAddPhotos();
    void OnShuffle();

private:
    QToolBar *m_wndToolBar;
    XListView *m_view;
    QAction *m_actAdd;
};
