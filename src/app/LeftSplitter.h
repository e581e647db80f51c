#pragma once
// The main window's splitter: the slide list column on the left, the preview on the right. The
// bar follows the pointer only while the pointer is between x 164 and 356, so the left column
// never gets too narrow for the list or too wide for the preview.

#include <QSplitter>

class CLeftSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CLeftSplitter(QWidget *parent = nullptr);

    // Whether a pointer move at `point` (splitter coordinates) gets the splitter's own handling.
    static bool OnMouseMove(const QPoint &point);
    static constexpr int kBarMinX = 164;
    static constexpr int kBarMaxX = 356;

    // Width and minimum width of a column.
    void SetColumnInfo(int column, int ideal, int minimum);

protected:
    QSplitterHandle *createHandle() override;
};
