/*
 * Checks MediaPlayer, PcmConvert and WavFile without any sound device. Each test gets a fresh
 * temporary folder from init, and writeTone fills it with 8 kHz mono sine files. The open, play,
 * stop, recording and save tests drive one MediaPlayer and watch its mode, length and signals. The
 * convert rows pass constant 16-bit PCM through PcmConvert::convert and read the result back with
 * WavFile::toPcm16 to check sample levels.
 */
#include "platform/MediaPlayer.h"
#include "platform/PcmConvert.h"
#include "platform/WavFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

// Runs with no audio server at all (see main): playing must end at once and recording must fail soon after it
// starts, without hanging and without touching the file. Playback and recording on a real server are covered
// by the recording test.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void openGivesLengthInMilliseconds();
    void playWithoutDeviceEndsAtOnceAndStartsOver();
    void stopWhenStoppedSendsNothing();
    void recordingWithoutInputKeepsTheFile_data();
    void recordingWithoutInputKeepsTheFile();
    void saveToAnUnwritablePathReportsIt();
    void convert_data();
    void convert();

private:
    QString writeTone(const QString& name, int ms);

    // Replaced by init before each test run, so files from an earlier test or data row never carry
    // over; the old QTemporaryDir is destroyed and removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Only these four fields are set; every other WavFormat field keeps its default. Tag 1 is integer
// PCM and tag 3 is IEEE float, as in the WAV standard.
WavFormat format(int tag, int channels, int rate, int bits)
{
    WavFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    return f;
}

// Frames of 16-bit PCM with one constant value per channel.
QByteArray constantPcm16(int frames, const QList<qint16>& channelValues)
{
    // Interleaved little-endian samples, two bytes each: 4800 stereo frames give 4800 * 2 * 2 =
    // 19200 bytes. Every byte is written below, so the uninitialized buffer is never read.
    QByteArray out(frames * channelValues.size() * 2, Qt::Uninitialized);
    char* p = out.data();
    for (int f = 0; f < frames; ++f) {
        for (qint16 v : channelValues) {
            qToLittleEndian<qint16>(v, p);
            p += 2;
        }
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(WavFormat)

void TestMediaPlayer::init()
{
    // A folder that cannot be created fails the test here, before any file is written.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestMediaPlayer::writeTone(const QString& name, int ms)
{
    PcmSound tone;
    tone.sampleRate = 8000;
    tone.channels = 1;
    // For example, 1500 ms at 8000 Hz gives 12000 frames and 24000 bytes of samples. The tone is a
    // 440 Hz sine with amplitude 8000.
    const int frames = tone.sampleRate * ms / 1000;
    tone.samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(
            qint16(8000 * std::sin(2 * M_PI * 440 * i / tone.sampleRate)), tone.samples.data() + 2 * i);
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // qFatal is used instead of QVERIFY because QVERIFY returns from the function, which only
    // compiles in a void function.
    if (!file.open(QIODevice::WriteOnly) || file.write(WavFile::build(tone)) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestMediaPlayer::openRefusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a wav") << QByteArray("hello, this is text") << true;
    // A well-formed header with a zero-length data chunk; the next row keeps only the first 30
    // bytes of a complete file.
    QTest::newRow("header without sound") << WavFile::build(format(1, 1, 8000, 16), QByteArray()) << true;
    QTest::newRow("truncated header")
        << WavFile::build(format(1, 1, 8000, 16), QByteArray(100, 0)).left(30) << true;
}

void TestMediaPlayer::openRefusesBadFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    const QString path = m_dir->filePath("bad.wav");
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    MediaPlayer player;
    // A good file is opened first, so the checks below show that a failed open also drops the file
    // that was open before.
    QVERIFY(player.open(writeTone("good.wav", 200)));
    QString error;
    QVERIFY(!player.open(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(player.mode(), MediaPlayer::Mode::Closed);
    QVERIFY(player.fileName().isEmpty());
    QCOMPARE(player.length(), qint64(0));
}

void TestMediaPlayer::openGivesLengthInMilliseconds()
{
    MediaPlayer player;
    QSignalSpy modes(&player, &MediaPlayer::modeChanged);
    const QString path = writeTone("tone.wav", 1500);
    QVERIFY(player.open(path));
    QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
    QCOMPARE(player.fileName(), path);
    // 12000 frames at 8000 Hz are 1500 ms, so the length is converted from frames to milliseconds.
    QCOMPARE(player.length(), qint64(1500));
    QCOMPARE(player.position(), qint64(0));
    // One mode change for open (Closed to Stopped) and one more for close.
    QCOMPARE(modes.size(), 1);
    player.close();
    QCOMPARE(player.mode(), MediaPlayer::Mode::Closed);
    QCOMPARE(modes.size(), 2);
}

void TestMediaPlayer::playWithoutDeviceEndsAtOnceAndStartsOver()
{
    MediaPlayer player;
    QVERIFY(player.open(writeTone("tone.wav", 3000)));
    QSignalSpy notified(&player, &MediaPlayer::notify);
    // The second round plays from the end position of the first, so it checks that play starts
    // over and sends notify again.
    for (int round = 0; round < 2; ++round) {
        player.play();
        QCOMPARE(player.mode(), MediaPlayer::Mode::Playing);
        QVERIFY(notified.wait(1000)); // far less than the 3 s of sound: nothing waits for a device
        QCOMPARE(notified.size(), round + 1);
        QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
        QCOMPARE(player.position(), player.length());
    }
}

void TestMediaPlayer::stopWhenStoppedSendsNothing()
{
    MediaPlayer player;
    QSignalSpy notified(&player, &MediaPlayer::notify);
    player.stop();
    QVERIFY(player.open(writeTone("tone.wav", 200)));
    player.stop();
    // Gives any queued notify a chance to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(notified.size(), 0);
}

// Both an open file and a copy that is to replace a file: neither file is touched when the recording cannot
// start, and saving afterwards adds nothing.
void TestMediaPlayer::recordingWithoutInputKeepsTheFile_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("open file") << false;
    QTest::newRow("copy of a template") << true;
}

void TestMediaPlayer::recordingWithoutInputKeepsTheFile()
{
    QFETCH(bool, copy);
    const QString path = writeTone("d03.wav", 400);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    MediaPlayer player;
    if (copy) {
        // The copy case records into bytes from a 200 ms template that are to replace the 400 ms
        // file at path, which is why the length check below depends on copy.
        QFile templateFile(writeTone("001.wav", 200));
        QVERIFY(templateFile.open(QIODevice::ReadOnly));
        QVERIFY(player.openCopy(templateFile.readAll(), path));
    } else {
        QVERIFY(player.open(path));
    }
    QSignalSpy failed(&player, &MediaPlayer::recordingFailed);
    QSignalSpy notified(&player, &MediaPlayer::notify);
    QString error;
    QVERIFY(player.startRecording(&error));
    QCOMPARE(player.mode(), MediaPlayer::Mode::Recording);
    // Recording starts successfully and only fails afterwards, so the test waits up to 10 s for
    // the signal. The failure message must contain the fixed text and is printed when it does not.
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("录音设备")),
        qPrintable(failed.first().first().toString()));
    // One notify marks the end of the failed recording, alongside the switch back to Stopped.
    QCOMPARE(notified.size(), 1);
    QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
    QCOMPARE(player.length(), copy ? 200 : 400);
    // Saving after a failed recording still succeeds; the byte comparison below shows the file at
    // path is left exactly as it was.
    QVERIFY(player.save(&error));
    player.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMediaPlayer::saveToAnUnwritablePathReportsIt()
{
    const QString path = writeTone("b01.wav", 300);
    MediaPlayer player;
    QVERIFY(player.open(path));
    // The file is replaced by a folder of the same name: no write can succeed, even as root.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QString error;
    QVERIFY(!player.save(&error));
    // The error names the path exactly as given to open.
    QCOMPARE(error, QStringLiteral("Unable to write to %1").arg(path));
    QVERIFY(QFileInfo(path).isDir());
}

void TestMediaPlayer::convert_data()
{
    QTest::addColumn<WavFormat>("to");
    QTest::addColumn<int>("inChannels");
    QTest::addColumn<int>("inRate");
    QTest::addColumn<int>("expectedFrames");
    // 16-bit input of 4800 frames: left 8000, right -8000 when stereo (mixing to mono gives silence).
    QTest::newRow("same format") << format(1, 1, 48000, 16) << 1 << 48000 << 4800;
    // The output frame count is 4800 * outRate / inRate: 48000 to 24000 gives 2400, 44100 to 22050
    // gives 2400, and 48000 to 16000 gives 1600.
    QTest::newRow("down to 8-bit mono, half rate") << format(1, 1, 24000, 8) << 1 << 48000 << 2400;
    QTest::newRow("stereo mixed to mono") << format(1, 1, 48000, 16) << 2 << 48000 << 4800;
    QTest::newRow("mono doubled to 24-bit stereo") << format(1, 2, 16000, 24) << 1 << 48000 << 1600;
    QTest::newRow("to 32-bit int, up-sampled") << format(1, 1, 96000, 32) << 1 << 48000 << 9600;
    QTest::newRow("to float") << format(3, 1, 22050, 32) << 1 << 44100 << 2400;
    QTest::newRow("to double stereo") << format(3, 2, 48000, 64) << 2 << 48000 << 4800;
}

void TestMediaPlayer::convert()
{
    QFETCH(WavFormat, to);
    QFETCH(int, inChannels);
    QFETCH(int, inRate);
    QFETCH(int, expectedFrames);

    const QList<qint16> values = inChannels == 1 ? QList<qint16> { 8000 } : QList<qint16> { 8000, -8000 };
    const QByteArray in = constantPcm16(4800, values);
    const QByteArray out = PcmConvert::convert(in, format(1, inChannels, inRate, 16), to);
    // Each frame takes blockAlign bytes in the target format, so the size shows both the frame
    // count and the sample width.
    QCOMPARE(out.size(), qsizetype(expectedFrames) * to.blockAlign());

    // Read back through the WAV reader: every sample keeps its level (within the 8-bit step).
    const PcmSound back = WavFile::toPcm16(WavData { to, out });
    for (qint64 f = 0; f < back.frameCount(); ++f) {
        for (int c = 0; c < to.channels; ++c) {
            int expected;
            // Same channel count keeps each channel's value. Mono to stereo copies 8000 into both
            // channels. Stereo to mono averages 8000 and -8000 to 0.
            if (inChannels == to.channels)
                expected = values[c];
            else if (inChannels == 1)
                expected = values[0];
            else
                expected = 0;
            // Byte offset of channel c in frame f of the interleaved 16-bit read-back.
            const int got = qFromLittleEndian<qint16>(back.samples.constData() + (f * to.channels + c) * 2);
            // 256 is one 8-bit step in 16-bit units (65536 / 256), the largest rounding the 8-bit
            // row can cause.
            if (std::abs(got - expected) > 256)
                QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: %3, expected %4")
                                     .arg(f)
                                     .arg(c)
                                     .arg(got)
                                     .arg(expected)));
        }
    }
}

int main(int argc, char** argv)
{
    // No audio server: the player must cope with having no device at all.
    qputenv("PULSE_SERVER", "unix:/nonexistent/lanzhong-no-audio");
    QCoreApplication app(argc, argv);
    TestMediaPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediaplayer.moc"
