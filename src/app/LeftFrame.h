#pragma once
// The left pane of the main window: the slide list and, along its bottom edge, a toolbar with
// Add, Remove, Move up, Move down and Shuffle. Adding photos and shuffling live here; remove and
// the moves are the list view's.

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
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnShuffle();
    // Enables the toolbar's buttons by the state of the list.
    void OnUpdateCommandUI();

private:
    QToolBar *m_wndToolBar;
    XListView *m_view;
    QAction *m_actAdd;
    QAction *m_actRemove;
    QAction *m_actMoveUp;
    QAction *m_actMoveDown;
    QAction *m_actShuffle;
};
