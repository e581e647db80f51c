#pragma once
// The left pane of the main window: the slide list and, along its bottom edge, a toolbar with
// Add, Remove, Move up, Move down and Shuffle. Adding photos and shuffling live here, with their
// commands; Remove and the moves are the list view's commands, which the view sets up and enables.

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
    // The pane's Shuffle command, enabled with two slides or more.
    QAction *ShuffleCommand() const { return m_actShuffle; }

public slots:
    void OnAddPhotos();
    void OnShuffle();

private:
    void CreateCommands();
    void OnUpdateShuffle();

    QToolBar *m_wndToolBar;
    XListView *m_view;
    QAction *m_actAdd = nullptr;
    QAction *m_actShuffle = nullptr;
};
