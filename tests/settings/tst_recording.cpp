/*
 * Drives MediaPlayer and the TForm3 settings window on a real audio server, where a null sink's
 * monitor feeds whatever is played back in as the recording. init gives every test a fresh
 * temporary program folder and SettingsRun, and cleanup removes them together with any window
 * still open. Helpers write WAV files, synthesize sine tones and measure a recording's loud span,
 * its length and its frequency, from RMS over windows and from zero crossings. Checks can then
 * compare sound rather than exact bytes, since a recording never returns the bytes that were
 * played. Without an audio server that has both sinks and sources, the whole suite is skipped.
 */
#include "SettingsRun.h"
#include "support/AudioServer.h"

#include "platform/MediaPlayer.h"
#include "platform/PcmConvert.h"
#include "platform/WavFile.h"
#include "settings/TForm3.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <cmath>

// Playback and recording on a real audio server: a PulseAudio null sink whose monitor is the default input,
// so what is played is what is recorded. Skipped when no server is reachable.
class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playbackRunsToItsEnd();
    void stopKeepsThePositionAndPlayGoesOn();
    void recordRow4WithCustomVoiceTwo_data();
    void recordRow4WithCustomVoiceTwo();
    void secondPlayerStopsAndSavesTheFirst();
    void instructionsRecordedWithoutStopKeepTheTemplateOnly();
    void installedRecordsIntoTheDataFolder();

private:
    // Paths resolve inside the current test's temporary program folder.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void writeWav(const QString& name, const WavFormat& format, const QByteArray& data);
    QByteArray readFile(const QString& name) const;
    void playIntoTheSink(int frequency, int ms);
    TForm3* openWindow(int voice);

    // Held as pointers so that init can replace them for every test, and
    // installedRecordsIntoTheDataFolder can swap the run mid-test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsRun> m_settingsRun;
    // A QPointer turns null once the window deletes itself, so tests can wait for it to close and
    // cleanup's delete does nothing if it already has.
    QPointer<TForm3> m_form;
};

namespace {

// Sets only rate, channels and bits. Every other field keeps WavFormat's defaults.
WavFormat pcmFormat(int rate, int channels, int bits)
{
    WavFormat format;
    format.sampleRate = rate;
    format.channels = channels;
    format.bitsPerSample = bits;
    return format;
}

// A sine tone as 16-bit mono PCM.
PcmSound tone(int frequency, int ms, int rate = 44100, double amplitude = 0.5)
{
    PcmSound sound;
    sound.sampleRate = rate;
    // Counts whole frames, so 1500 ms at 22050 Hz gives 33075 frames.
    const int frames = rate * ms / 1000;
    // Two bytes per frame, because the tone is 16-bit mono.
    sound.samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        // An amplitude of 0.5 puts the peak near 16383, well clear of clipping.
        const double v = amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate);
        qToLittleEndian<qint16>(qint16(v), sound.samples.data() + 2 * i);
    }
    return sound;
}

// Mono samples of any stored format.
QList<double> monoSamples(const WavData& wav)
{
    // The samples are first brought to 16-bit PCM, so 8-bit and 24-bit recordings are measured on
    // the same scale.
    const PcmSound pcm = WavFile::toPcm16(wav);
    QList<double> out;
    for (qint64 f = 0; f < pcm.frameCount(); ++f) {
        double sum = 0;
        // Channels are averaged. Stereo frames are interleaved, so channel c of frame f starts at
        // byte (f * channels + c) * 2.
        for (int c = 0; c < pcm.channels; ++c)
            sum += qFromLittleEndian<qint16>(pcm.samples.constData() + (f * pcm.channels + c) * 2);
        out << sum / pcm.channels;
    }
    return out;
}

// The loud part of a recording: its length and the frequency found in it by counting zero crossings.
struct LoudSpan
{
    double seconds = 0;
    double frequency = 0;
};

LoudSpan loudSpan(const QList<double>& samples, int rate)
{
    // The window is 20 ms long, for example 441 samples at 22050 Hz. A tail shorter than one
    // window is never measured.
    const int window = rate / 50;
    qint64 first = -1, last = -1;
    for (qint64 start = 0; start + window <= samples.size(); start += window) {
        double energy = 0;
        for (qint64 i = start; i < start + window; ++i)
            energy += samples[i] * samples[i];
        // A window counts as loud when its RMS is above 2000 on the 16-bit scale.
        if (std::sqrt(energy / window) > 2000) {
            if (first < 0)
                first = start;
            // last always moves to the end of the newest loud window, so quiet windows between the
            // first and last loud ones still count toward the span.
            last = start + window;
        }
    }
    LoudSpan span;
    // With no loud window at all, both the length and the frequency stay 0.
    if (first < 0)
        return span;
    span.seconds = double(last - first) / rate;
    int crossings = 0;
    for (qint64 i = first + 1; i < last; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // A sine crosses zero twice per cycle: 3000 crossings over 1.5 s give 3000 / 2 / 1.5 = 1000
    // Hz.
    span.frequency = crossings / 2.0 / span.seconds;
    return span;
}

} // namespace

// Needed so that WavFormat can be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(WavFormat)

void TestRecording::initTestCase()
{
    // The suite needs both an output and an input, since every test plays or records through the
    // server.
    if (!audioServerHas(QStringLiteral("sinks")) || !audioServerHas(QStringLiteral("sources")))
        QSKIP("No audio server with an output and an input (start one with scripts/audio-server start)");
}

void TestRecording::init()
{
    // A new folder for every test, so no test's files are seen by another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsRun = std::make_unique<SettingsRun>(m_dir->path());
    // Reads auto.ini the way start-up does before any window opens. SettingsRun's Quiet keeps this
    // out of what it records.
    m_settingsRun->startUp();
}

void TestRecording::cleanup()
{
    // The window is deleted before the run it was made on, and the folder goes last, after nothing
    // uses it.
    delete m_form;
    m_settingsRun.reset();
    m_dir.reset();
}

void TestRecording::writeWav(const QString& name, const WavFormat& format, const QByteArray& data)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WavFile::build(format, data));
}

QByteArray TestRecording::readFile(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plays a tone on the default output, which the null sink's monitor hands to the default input.
void TestRecording::playIntoTheSink(int frequency, int ms)
{
    // The tone is written as a file first, because MediaPlayer plays files.
    writeWav("sink-tone.wav", pcmFormat(44100, 1, 16), tone(frequency, ms).samples);
    MediaPlayer player;
    QVERIFY(player.open(path("sink-tone.wav")));
    // notify is taken as the end of playback: waiting on it blocks until the tone has finished.
    QSignalSpy ended(&player, &MediaPlayer::notify);
    player.play();
    // Allows the tone's own length plus 5 s of margin.
    QVERIFY(ended.wait(ms + 5000));
}

TForm3* TestRecording::openWindow(int voice)
{
    // Selected through SettingsRun, so the choice counts as the test's own doing and not the
    // window's.
    m_settingsRun->selectVoice(voice);
    m_form = m_settingsRun->newForm();
    m_form->show();
    return m_form;
}

void TestRecording::playbackRunsToItsEnd()
{
    // A 1.5 s tone at 22050 Hz.
    writeWav("tone.wav", pcmFormat(22050, 1, 16), tone(440, 1500, 22050).samples);
    MediaPlayer player;
    QVERIFY(player.open(path("tone.wav")));
    QSignalSpy ended(&player, &MediaPlayer::notify);
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        player.play(); // the second round starts over: the first ran to the end
        QTest::qWait(500);
        // Half a second in, the position must lie between 150 and 1200 ms.
        QCOMPARE(player.mode(), MediaPlayer::Mode::Playing);
        QVERIFY2(player.position() > 150 && player.position() < 1200,
            qPrintable(QString::number(player.position())));
        QVERIFY(ended.wait(5000));
        // At least 1400 of the 1500 ms must pass before notify, so playback ran close to its full
        // length.
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
        // At the end, the position rests on the length.
        QCOMPARE(player.position(), player.length());
    }
}

void TestRecording::stopKeepsThePositionAndPlayGoesOn()
{
    writeWav("tone.wav", pcmFormat(22050, 1, 16), tone(440, 2000, 22050).samples);
    MediaPlayer player;
    QVERIFY(player.open(path("tone.wav")));
    QSignalSpy ended(&player, &MediaPlayer::notify);
    player.play();
    QTest::qWait(700);
    player.stop();
    // stop itself emits notify once, synchronously.
    QCOMPARE(ended.size(), 1);
    const qint64 stoppedAt = player.position();
    QVERIFY2(stoppedAt > 300 && stoppedAt < 1500, qPrintable(QString::number(stoppedAt)));
    QElapsedTimer clock;
    clock.start();
    player.play();
    QVERIFY(ended.wait(5000));
    // The rest of the sound, not the whole of it.
    QVERIFY2(clock.elapsed() < 2000 - stoppedAt + 800, qPrintable(QString::number(clock.elapsed())));
}

void TestRecording::recordRow4WithCustomVoiceTwo_data()
{
    QTest::addColumn<WavFormat>("format");
    // Covers 16-bit, 8-bit and 24-bit formats, in mono and stereo, so the template's format is
    // kept whatever it is.
    QTest::newRow("16-bit mono 22050 Hz") << pcmFormat(22050, 1, 16);
    QTest::newRow("8-bit mono 11025 Hz") << pcmFormat(11025, 1, 8);
    QTest::newRow("24-bit stereo 48000 Hz") << pcmFormat(48000, 2, 24);
}

void TestRecording::recordRow4WithCustomVoiceTwo()
{
    QFETCH(WavFormat, format);
    // The template holds half a second of a low tone; the former recording is something else.
    const QByteArray templateData = PcmConvert::convert(
        tone(300, 500, format.sampleRate).samples, pcmFormat(format.sampleRate, 1, 16), format);
    writeWav("001.wav", format, templateData);
    // The previous recording is a different tone at 8000 Hz, so a copy of the template is easy to
    // tell apart from it.
    writeWav("d03.wav", pcmFormat(8000, 1, 16), tone(2000, 300, 8000).samples);
    // Voice 4 is selected, and its fourth row is MediaPlayer5, with tag 3, which plays d03.wav.
    TForm3* form = openWindow(4);
    PlayerWidget* row4 = form->MediaPlayer5;
    QCOMPARE(row4->tag(), 3);
    QCOMPARE(row4->player().fileName(), path("d03.wav"));

    row4->button(PlayerWidget::Button::Record)->click();
    QVERIFY2(
        m_settingsRun->messagesShown.all.isEmpty(), qPrintable(m_settingsRun->messagesShown.all.join('\n')));
    QVERIFY(form->frecording);
    QCOMPARE(form->Label8->text(), QStringLiteral("正在录音中..."));
    QVERIFY(form->Timer1->isActive());
    QCOMPARE(row4->player().mode(), MediaPlayer::Mode::Recording);
    QVERIFY(row4->button(PlayerWidget::Button::Stop)->isEnabled());
    QVERIFY(!row4->button(PlayerWidget::Button::Play)->isEnabled());
    QVERIFY(!row4->button(PlayerWidget::Button::Record)->isEnabled());
    // The template copy is in place as soon as the input delivers.
    QTRY_COMPARE(readFile("d03.wav"), readFile("001.wav"));

    // The tone starts 300 ms into the recording and is followed by 500 ms of quiet, so the loud
    // span sits well inside the file.
    QTest::qWait(300);
    playIntoTheSink(1000, 1500);
    QTest::qWait(500);
    // The timer's slot is called directly, so the label is checked without waiting for the timer.
    form->Timer1Timer();
    QVERIFY(form->Label8->text().startsWith(QStringLiteral("录音中...\n00:0")));
    // While recording, the position follows the end of what has been written.
    QCOMPARE(row4->player().position(), row4->player().length());
    // By now there are at least 300 + 1500 + 500 ms of recording after the 500 ms template.
    QVERIFY(row4->player().length() > 2000);

    row4->button(PlayerWidget::Button::Stop)->click();
    QVERIFY(!form->frecording);
    QVERIFY(!form->Label8->isVisible());
    QVERIFY(!form->Timer1->isActive());
    QCOMPARE(row4->player().mode(), MediaPlayer::Mode::Stopped);
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());

    // "d03.wav": the template's format, the template's sound, then the tone (recordings lose a little at both
    // ends).
    const auto saved = WavFile::read(path("d03.wav"));
    QVERIFY(saved);
    QCOMPARE(saved->format, format);
    // The template's bytes come first, unchanged, and everything after them is the new recording.
    QVERIFY(saved->data.startsWith(templateData));
    const WavData recorded { format, saved->data.mid(templateData.size()) };
    // The new part must last between 1.5 and 5 s, about the 2.3 s recorded give or take the losses
    // at each end.
    QVERIFY2(recorded.durationMs() > 1500 && recorded.durationMs() < 5000,
        qPrintable(QString::number(recorded.durationMs())));
    const LoudSpan span = loudSpan(monoSamples(recorded), format.sampleRate);
    // The loud part must come close to the 1.5 s tone and sit within 100 Hz of 1000 Hz.
    QVERIFY2(span.seconds > 1.0 && span.seconds < 1.8, qPrintable(QString::number(span.seconds)));
    QVERIFY2(std::abs(span.frequency - 1000) < 100, qPrintable(QString::number(span.frequency)));
    // The player's length must match the saved file.
    QCOMPARE(row4->player().length(), saved->durationMs());
}

void TestRecording::secondPlayerStopsAndSavesTheFirst()
{
    const WavFormat format = pcmFormat(22050, 1, 16);
    // 001.wav is the row templates' file and 000.wav the instructions' file, and they hold
    // different tones.
    writeWav("001.wav", format, tone(300, 200, 22050).samples);
    writeWav("000.wav", format, tone(500, 1000, 22050).samples);
    TForm3* form = openWindow(4);
    form->MediaPlayer1->button(PlayerWidget::Button::Record)->click();
    QVERIFY(form->frecording);
    playIntoTheSink(1000, 500);

    // Playing the instructions while row 1 records: the recording is stopped and saved first.
    form->MediaPlayer9->button(PlayerWidget::Button::Play)->click();
    QCOMPARE(form->MediaPlayer1->player().mode(), MediaPlayer::Mode::Stopped);
    QVERIFY(!form->frecording);
    // The player number the form records moves to the instructions' player.
    QCOMPARE(form->nmediaplayer, 10);
    QCOMPARE(form->MediaPlayer9->player().mode(), MediaPlayer::Mode::Playing);
    QCOMPARE(form->Label8->text(), QStringLiteral("正在播放中..."));
    const auto saved = WavFile::read(path("d01.wav"));
    QVERIFY(saved);
    // More than 500 ms: a 200 ms template plus at least the 500 ms played while row 1 was
    // recording.
    QVERIFY2(saved->durationMs() > 500, qPrintable(QString::number(saved->durationMs())));
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
}

void TestRecording::instructionsRecordedWithoutStopKeepTheTemplateOnly()
{
    writeWav("000.wav", pcmFormat(22050, 1, 16), tone(500, 300, 22050).samples);
    TForm3* form = openWindow(1);
    // With voice 1, row 1 offers no record button.
    QVERIFY(!form->MediaPlayer1->button(PlayerWidget::Button::Record)->isVisibleTo(form->MediaPlayer1));
    QCOMPARE(form->MediaPlayer9->player().fileName(), path("000.wav"));

    form->MediaPlayer9->button(PlayerWidget::Button::Record)->click();
    QVERIFY(form->frecording);
    // The instructions' recording starts out as a copy of 000.wav.
    QTRY_COMPARE(readFile("beforeexam.wav"), readFile("000.wav"));
    // The window is closed while still recording, without Stop being pressed.
    form->Button5->click();
    // The window deletes itself on closing, which turns the QPointer null.
    QTRY_VERIFY(!m_form);
    QCOMPARE(m_settingsRun->instructionsReopened, 1);
    QCOMPARE(readFile("beforeexam.wav"), readFile("000.wav"));
}

// Installed (the program folder read-only): a row offers the supplied template, and its recording goes to the
// user's data folder, where the row finds it from then on; the program folder stays as it was.
void TestRecording::installedRecordsIntoTheDataFolder()
{
    writeWav("001.wav", pcmFormat(22050, 1, 16), tone(300, 300, 22050).samples);
    // The supplied files are listed before anything runs, so the list can be compared at the end.
    const QStringList supplied = QDir(m_dir->path()).entryList(QDir::Files);
    // Removing write permission makes the program folder read-only, which decide below then treats
    // as an installed program folder.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    // Write permission is restored on the way out, so the temporary folder can be removed.
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QTemporaryDir dataHome;
    const ProgramFolders folders = ProgramFolders::decide(m_dir->path(), dataHome.path());
    QVERIFY(folders.isInstalled());
    // Replaces the run that init made with one on the installed folders, and then reads auto.ini
    // again.
    m_settingsRun = std::make_unique<SettingsRun>(folders);
    m_settingsRun->startUp();
    TForm3* form = openWindow(4);
    PlayerWidget* row4 = form->MediaPlayer5;
    // Before anything is recorded, the row plays the template supplied in the program folder.
    QCOMPARE(row4->player().fileName(), path("001.wav"));

    row4->button(PlayerWidget::Button::Record)->click();
    QVERIFY2(
        m_settingsRun->messagesShown.all.isEmpty(), qPrintable(m_settingsRun->messagesShown.all.join('\n')));
    const QString recording = folders.writePath(QStringLiteral("d03.wav"));
    // Waited for, since the file appears only once recording starts delivering.
    QTRY_VERIFY(QFileInfo(recording).isFile());
    QTest::qWait(300);
    row4->button(PlayerWidget::Button::Stop)->click();
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
    QVERIFY(WavFile::read(recording));
    QCOMPARE(row4->player().fileName(), recording);
    form->Button5->click();
    QTRY_VERIFY(!m_form);

    form = openWindow(4);
    QCOMPARE(form->MediaPlayer5->player().fileName(), recording);
    // Opened again, the row finds its recording in the data folder, and the program folder still
    // holds exactly what was supplied.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), supplied);
}

int main(int argc, char** argv)
{
    // The settings window's widgets need a QApplication, and it must exist before the test object
    // runs.
    QApplication app(argc, argv);
    TestRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recording.moc"
