#pragma once
// The dialog Publish shows before an export: the MP4 file to write (required) and an optional
// MP3 file for the sound track, both chosen through file dialogs, a link to ready-made 9-second
// music, and the video format, H.264 or MPEG-4 Part 2, as the user chose it last time.

#include "export/VideoFormat.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CSaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSaveDlg(QWidget *parent = nullptr);

    // Read from the two path fields when OK is pressed; the MP4 path is never empty after OK.
    QString m_strMp3Path;
    QString m_strMp4Path;
    // The format chosen, read when OK is pressed and then kept for the next Publish.
    quillo::exporter::VideoCodec m_videoCodec;
    QLabel *m_wndDownloadLink;

    // Where the link leads: the setting Web/MusicPageUrl, else the music page shipped with the
    // program.
    static QUrl MusicPageUrl();

public slots:
    void OnBrowseMp4();
    void OnBrowseMp3();
    void OnClearMp3(); // no sound track after all
    void OnOK();

protected:
    void accept() override; // OK and Enter go through OnOK

private:
    // The two browse rows with their paths and the MP3's Clear button, the note and the link.
    QLayout *MakePathsAndNotes();
    QWidget *MakeFormatChoice();

    QLineEdit *m_mp4Path;
    QLineEdit *m_mp3Path;
    QPushButton *m_clearMp3;
    QRadioButton *m_h264;
    QRadioButton *m_mpeg4;
};

// Sets up a static text as a link: its text, its address, all three link colours pure blue and
// no tooltip showing the address.
void SetupDownloadLink(QLabel *link, const QString &text, const QUrl &address);
