#pragma once
// Dialog layouts given in dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height, so a layout keeps its
// proportions with any font and size.

#include <QFontMetrics>
#include <QSize>
#include <QWidget>

class CDialogUnits {
public:
    explicit CDialogUnits(const QWidget *dialog)
    {
        const QFontMetrics metrics(dialog->font());
        const int alphabetWidth =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (alphabetWidth / 26 + 1) / 2;
        m_baseY = metrics.height();
    }
    int X(int units) const { return (units * m_baseX + 2) / 4; }
    int Y(int units) const { return (units * m_baseY + 4) / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};
