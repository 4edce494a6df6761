/*
 * Turns a media player and a push button into a play/stop toggle for one sound file in the program
 * folder. open() decides whether the button is shown and loads the file. BitBtn1Click() starts or
 * stops playback according to the player's mode. The player's notify signal keeps the caption in
 * step when playback ends by itself.
 */
#include "instructions/RecordedInstructions.h"

#include "platform/MediaPlayer.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

RecordedInstructions::RecordedInstructions(
    QPushButton* BitBtn1, const QString& programDir, MessageService& messages, QObject* parent)
    : QObject(parent)
    , MediaPlayer1(new MediaPlayer(this))
    , BitBtn1(BitBtn1)
    , m_path(QDir(programDir).filePath(fileName()))
    , m_messages(messages)
{
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    connect(MediaPlayer1, &MediaPlayer::notify, this, &RecordedInstructions::MediaPlayer1Notify);
    connect(BitBtn1, &QPushButton::clicked, this, &RecordedInstructions::BitBtn1Click);
}

QString RecordedInstructions::fileName()
{
    return QStringLiteral("beforeexam.wav");
}

void RecordedInstructions::open()
{
    setCaption(false);
    // A missing file also closes the player, so a file opened earlier is released and the button
    // is hidden.
    if (!QFileInfo::exists(m_path)) {
        MediaPlayer1->close();
        BitBtn1->hide();
        return;
    }
    BitBtn1->show();
    // Cleared before each attempt so that a click after a later successful open never repeats an
    // old failure.
    m_openError.clear();
    if (!MediaPlayer1->open(m_path, &m_openError))
        m_messages.error(m_openError);
}

void RecordedInstructions::close()
{
    MediaPlayer1->close();
    setCaption(false);
}

void RecordedInstructions::BitBtn1Click()
{
    switch (MediaPlayer1->mode()) {
    case MediaPlayer::Mode::Closed:
        // Repeats the last open failure, or gives a fixed message when there was none to repeat.
        m_messages.error(m_openError.isEmpty() ? QStringLiteral("没有打开声音文件") : m_openError);
        return;
    case MediaPlayer::Mode::Stopped:
        MediaPlayer1->play();
        setCaption(true);
        return;
    // Every mode other than Closed and Stopped counts as playing: stop and rewind to 0 so the next
    // play starts from the beginning.
    default:
        MediaPlayer1->stop();
        MediaPlayer1->setPosition(0);
        setCaption(false);
        return;
    }
}

// A play started here has ended by itself or been stopped.
void RecordedInstructions::MediaPlayer1Notify()
{
    setCaption(MediaPlayer1->mode() != MediaPlayer::Mode::Stopped);
}

void RecordedInstructions::setCaption(bool playing)
{
    BitBtn1->setText(playing ? QStringLiteral("停止播放") : QStringLiteral("播放考试须知"));
}
