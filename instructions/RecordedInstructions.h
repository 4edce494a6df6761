#pragma once

#include <QObject>
#include <QString>

class MediaPlayer;
class MessageService;
class QPushButton;

// The main window's "播放考试须知" button over its instructions player: plays the recorded instructions
// "beforeexam.wav" of the program's folder and stops them again. They play on the player's own output, beside
// the announcement queue, so an Announcement that falls due meanwhile is heard at once and nothing pauses
// them. Owned by the main window; the button's clicks are connected here.
class RecordedInstructions : public QObject
{
    Q_OBJECT
public:
    RecordedInstructions(
        QPushButton* BitBtn1, const QString& programDir, MessageService& messages, QObject* parent = nullptr);

    static QString fileName();

    // Shows the button and opens the player when the file exists, else hides the button (start-up, and after
    // the settings window has closed). A file that cannot be opened is reported; the button stays.
    void open();
    // Stops and releases the file (before the settings window opens, as it may record over it).
    void close();

    MediaPlayer* MediaPlayer1 = nullptr;

public slots:
    void BitBtn1Click();

private slots:
    void MediaPlayer1Notify();

private:
    void setCaption(bool playing);

    QPushButton* BitBtn1;
    QString m_path;
    MessageService& m_messages;
    QString m_openError;
};
