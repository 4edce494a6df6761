/*
 * Tests RecordedInstructions, which links a push button to a MediaPlayer for the file
 * beforeexam.wav in a folder. Each test builds a window that parents both the button and the
 * RecordedInstructions object, so cleanup deletes both by resetting the window. open() and close()
 * bracket the player's use, and the tests check the button's visibility and caption and the
 * player's mode and position. Sounds are built in memory as WAV tones, and one test needs a
 * running audio server.
 */
#include "instructions/RecordedInstructions.h"
#include "platform/MediaPlayer.h"
#include "platform/WavFile.h"
#include "support/AudioServer.h"
#include "support/FakeServices.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A quiet tone of the given length, 16-bit mono.
QByteArray tone(int ms)
{
    PcmSound sound;
    sound.sampleRate = 22050;
    // Frames from the length: 200 ms at 22050 Hz gives 22050 * 200 / 1000 = 4410 frames.
    const int frames = sound.sampleRate * ms / 1000;
    // Two bytes for each 16-bit mono frame.
    sound.samples.resize(2 * frames);
    auto* samples = reinterpret_cast<qint16*>(sound.samples.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = (i / 25) % 2 ? 2000 : -2000;
    return WavFile::build(sound);
}

} // namespace

class TestRecordedInstructions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buttonFollowsTheFile();
    void unreadableFileIsReported();
    void captionReturnsAtTheEnd();
    void stopThenReplayFromTheBeginning();
    void closeWhilePlaying();

private:
    void writeRecording(const QByteArray& bytes);
    QString caption() const { return m_button->text(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    QPushButton* m_button = nullptr;
    FakeMessages m_messages;
    // Owned by m_window through parenting; left dangling after cleanup until init sets it again.
    RecordedInstructions* m_recorded = nullptr;
};

void TestRecordedInstructions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    m_window = std::make_unique<QWidget>();
    m_button = new QPushButton(QStringLiteral("播放考试须知"), m_window.get());
    m_button->setObjectName(QStringLiteral("BitBtn1"));
    m_recorded = new RecordedInstructions(m_button, m_dir->path(), m_messages, m_window.get());
    m_window->show();
}

void TestRecordedInstructions::cleanup()
{
    // Deleting the window deletes the button and m_recorded with it.
    m_window.reset();
}

void TestRecordedInstructions::writeRecording(const QByteArray& bytes)
{
    // The one file name the player looks for in its folder.
    QFile file(m_dir->filePath(QStringLiteral("beforeexam.wav")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Start-up and the settings window's return: the button shows exactly while "beforeexam.wav" exists.
void TestRecordedInstructions::buttonFollowsTheFile()
{
    // No file: the button is hidden and the player is closed.
    m_recorded->open();
    QVERIFY(m_button->isHidden());
    QCOMPARE(m_recorded->MediaPlayer1->mode(), MediaPlayer::Mode::Closed);

    writeRecording(tone(200));
    // close and then open again is what picks up the new file: the button shows, the player stops
    // on the full path.
    m_recorded->close();
    m_recorded->open();
    QVERIFY(!m_button->isHidden());
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));
    QCOMPARE(m_recorded->MediaPlayer1->mode(), MediaPlayer::Mode::Stopped);
    QCOMPARE(m_recorded->MediaPlayer1->fileName(), m_dir->filePath(QStringLiteral("beforeexam.wav")));

    // After the file is removed, the next open hides the button again, and none of this reports
    // anything.
    m_recorded->close();
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("beforeexam.wav"))));
    m_recorded->open();
    QVERIFY(m_button->isHidden());
    QVERIFY(m_messages.all.isEmpty());
}

void TestRecordedInstructions::unreadableFileIsReported()
{
    // The bytes start like a WAV but hold no sound; open reports one error and still shows the
    // button.
    writeRecording("RIFF....WAVEnot a sound");
    m_recorded->open();
    QVERIFY(!m_button->isHidden());
    QCOMPARE(m_messages.errors.size(), 1);
    const QString reason = m_messages.errors.first();
    QVERIFY(!reason.isEmpty());

    // A press reports the same reason once more and leaves the caption as it was.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_messages.errors, QStringList({ reason, reason }));
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));
}

void TestRecordedInstructions::captionReturnsAtTheEnd()
{
    writeRecording(tone(300));
    m_recorded->open();
    // notify is taken as the end of a play.
    QSignalSpy ended(m_recorded->MediaPlayer1, &MediaPlayer::notify);
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(caption(), QStringLiteral("停止播放"));

    // Waits up to 10 s for the 300 ms tone to end; the caption and the stopped mode come back by
    // themselves.
    QVERIFY(ended.wait(10000));
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));
    QCOMPARE(m_recorded->MediaPlayer1->mode(), MediaPlayer::Mode::Stopped);

    // Played to its end, the next press starts over.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(caption(), QStringLiteral("停止播放"));
    QVERIFY(ended.wait(10000));
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));
}

void TestRecordedInstructions::stopThenReplayFromTheBeginning()
{
    // Without an output a play ends at once, so the position could never reach 600.
    if (!audioServerHas(QStringLiteral("sinks")))
        QSKIP("needs the audio server (scripts/audio-server): without an output a play ends at once");
    writeRecording(tone(3000));
    m_recorded->open();
    MediaPlayer* player = m_recorded->MediaPlayer1;

    QTest::mouseClick(m_button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([player] { return player->position() >= 600; }, 5000));
    // Stop rewinds: the mode is stopped and the position is back at 0.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(player->mode(), MediaPlayer::Mode::Stopped);
    QCOMPARE(player->position(), qint64(0));
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));

    // The next press plays from the start, not from where the stop left it, so the position is
    // below 400.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(player->mode(), MediaPlayer::Mode::Playing);
    QCOMPARE(caption(), QStringLiteral("停止播放"));
    QVERIFY(player->position() < 400);
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));
    QVERIFY(m_messages.all.isEmpty());
}

// The settings window closes the player before it opens, even in the middle of a play.
void TestRecordedInstructions::closeWhilePlaying()
{
    writeRecording(tone(3000));
    m_recorded->open();
    QTest::mouseClick(m_button, Qt::LeftButton);
    // close during a play closes the player and restores the caption; a later open stops on the
    // file again and shows the button.
    m_recorded->close();
    QCOMPARE(m_recorded->MediaPlayer1->mode(), MediaPlayer::Mode::Closed);
    QCOMPARE(caption(), QStringLiteral("播放考试须知"));

    m_recorded->open();
    QCOMPARE(m_recorded->MediaPlayer1->mode(), MediaPlayer::Mode::Stopped);
    QVERIFY(!m_button->isHidden());
}

QTEST_MAIN(TestRecordedInstructions)
#include "tst_recordedinstructions.moc"
