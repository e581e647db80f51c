/*
 * Lets the splitter bar move only while the pointer stays within a fixed x range, through a handle
 * that checks the range before Qt handles the move. It also sets a column's width by giving the
 * difference to the other column.
 */
#include "app/LeftSplitter.h"

#include <algorithm>

#include <QMouseEvent>
#include <QSplitterHandle>

namespace {

class CLeftSplitterHandle : public QSplitterHandle {
public:
    explicit CLeftSplitterHandle(QSplitter *parent) : QSplitterHandle(Qt::Horizontal, parent) {}

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint point = splitter()->mapFromGlobal(event->globalPosition().toPoint());
        // Outside 164 to 356 the move is dropped, and the bar stays where it was.
        if (CLeftSplitter::OnMouseMove(point))
            QSplitterHandle::mouseMoveEvent(event);
    }
};

} // namespace

CLeftSplitter::CLeftSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

bool CLeftSplitter::OnMouseMove(const QPoint &point)
{
    return point.x() >= kBarMinX && point.x() <= kBarMaxX;
}

void CLeftSplitter::SetColumnInfo(int column, int ideal, int minimum)
{
    if (QWidget *pane = widget(column))
        pane->setMinimumWidth(minimum);
    QList<int> widths = sizes();
    if (column >= widths.size())
        return;
    // The other column takes what this one gives up or gets.
    int total = 0;
    for (int width : widths)
        total += width;
    widths[column] = ideal;
    // With widths 300 and 600 and an ideal of 250, the other column gets 650; with any other
    // column count only this column changes.
    if (widths.size() == 2)
        widths[1 - column] = std::max(0, total - ideal);
    setSizes(widths);
}

QSplitterHandle *CLeftSplitter::createHandle()
{
    return new CLeftSplitterHandle(this);
}
