#include "app/FileDialogDates.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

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
}

} // namespace quillo::app
