#include "app/ExportBridge.h"

using namespace quillo::exporter;

CExportBridge::CExportBridge(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<ExportError>("quillo::exporter::ExportError");
}

void CExportBridge::PostExportMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == WM_EXPORT_PROGRESS)
        emit progress(qulonglong(wParam), qlonglong(lParam));
    else if (message == WM_EXPORT_DONE)
        emit done(qlonglong(lParam));
    else if (message == WM_RENDERER_MISSING)
        emit rendererMissing();
}

void CExportBridge::PostExportError(ExportError error, const std::string &detail)
{
    emit failed(error, QString::fromStdString(detail));
}
