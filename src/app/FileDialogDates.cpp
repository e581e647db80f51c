#include "app/FileDialogDates.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace quillo::app {

namespace {

// The file list as the dialog has it, with the dates of its date column written anew.
class ProgramLocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The file list's columns: name, size, type, date modified.
        constexpr int kDateColumn = 3;
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && index.column() == kDateColumn && files != nullptr)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void ShowDatesInProgramLocale(QFileDialog &dialog)
{
    dialog.setProxyModel(new ProgramLocaleDates(&dialog)); // owned by the dialog
    // Qt sizes the detail columns for English samples ("10/29/81 02:02PM", "128.88 GB"); the
    // dates, sizes and types the list shows here are as wide as they come out.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        for (int column = 1; column < details->model()->columnCount(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

} // namespace quillo::app
