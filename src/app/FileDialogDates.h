#pragma once
// The dates in the program's file dialogs. Qt's file list writes each file's date as the
// desktop's locale does ("15 Dec 2024" under an English or C locale), while the program speaks
// Simplified Chinese whatever the locale; the dialogs show the dates as the program's own
// locale writes them.

class QFileDialog;

namespace quillo::app {

// Makes `dialog` show its files' dates in the program's locale (QLocale's default), in columns
// as wide as what they show. Call it before the dialog runs.
void ShowDatesInProgramLocale(QFileDialog &dialog);

} // namespace quillo::app
