#include "e2e/EndToEnd.h"
#include "e2e/ProgramRun.h"
#include "engine/Catalogue.h"
#include "instructions/InstructionsFile.h"
#include "platform/EspeakSpeech.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QStringEncoder>
#include <QTest>
#include <memory>

using namespace SoundMeasure;

// The reader reading a long rules text aloud on the real program while an Announcement falls due: the reading
// gives way at once, the Announcement is heard whole and on time.
class TestReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void announcementCutsALongReading();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
};

void TestReading::initTestCase()
{
    LZ_E2E_START(m_server);
}

// 100 KB of rules in "考试须知.txt", voice text to speech, 语文 at 08:00: "播放" is pressed at 07:59:50, and
// at 08:00 the bell and "考试开始，考生开始答题" are due.
void TestReading::announcementCutsALongReading()
{
    constexpr qint64 TextBytes = 100 * 1024;
    const QTime pressed(7, 59, 50);
    const QTime due(8, 0);
    const QString announcement = Catalogue::defaultText(4).trimmed();

    ProgramRun run;
    QByteArray rules;
    const QByteArray page = QStringEncoder("GBK").encode(InstructionsFile::defaultText() + u'\n');
    while (rules.size() < TextBytes)
        rules += page;
    QFile file(run.path(InstructionsFile::fileName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rules);
    file.close();
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.setVoice(QStringLiteral("RadioButton6"));
    run.setSeconds(pressed.addSecs(-4).secsTo(due) + 10);

    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY(run.start(pressed.addSecs(-4)));
    run.waitUntil(pressed);
    QVERIFY(run.command("read"));
    QVERIFY2(run.waitForExit(), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());

    // The program's steps: the reading, then at 08:00 the bell and the spoken Announcement; the reading is
    // not taken up again.
    const QStringList sounds = run.sounds();
    QCOMPARE(sounds.size(), 3);
    QVERIFY2(sounds.at(0).startsWith(QStringLiteral("speech:各位考生请注意")), qPrintable(sounds.at(0)));
    QCOMPARE(sounds.mid(1), QStringList({ "ringing.wav", QStringLiteral("speech:") + announcement }));
    QVERIFY(run.readingPressed().isValid());
    QCOMPARE(run.steps().at(1).wallClock.toString(QStringLiteral("HH:mm:ss")), QStringLiteral("08:00:00"));

    // What the server heard: the reading from soon after "播放" up to the bell; the bell whole; then the
    // Announcement's speech, starting within a second of the bell's end.
    constexpr int WindowMs = 20;
    const std::vector<double> windows = envelope(heard, WindowMs);
    const auto firstLoud = [](const std::vector<double>& env, qsizetype from) {
        while (from < qsizetype(env.size()) && env[from] <= 0.01)
            ++from;
        return from;
    };
    const auto recordedAt = [&](qsizetype window) {
        return run.programTime(recording.startedAt().addMSecs(window * WindowMs));
    };
    const qsizetype readingOnset = firstLoud(windows, 0);
    QVERIFY2(readingOnset < qsizetype(windows.size()), "nothing heard");
    const QDateTime readingHeard = recordedAt(readingOnset);
    qInfo("reading heard %lld ms after 播放 (the recording's clock is known to a few hundred ms)",
        QDateTime(readingHeard.date(), run.readingPressed()).msecsTo(readingHeard));
    QVERIFY(readingHeard.time() < due);

    // The bell: where its envelope fits best, within a second and a half of 08:00 on the recording's clock.
    const PcmSound bell = WavFile::readPcm(QStringLiteral(LZ_BIN_DIR "/ringing.wav")).value_or(PcmSound {});
    const std::vector<double> bellWindows = envelope(bell, WindowMs);
    const qsizetype bellLength = qsizetype(bellWindows.size());
    const qint64 dueMs = run.programTime(recording.startedAt()).msecsTo(QDateTime(readingHeard.date(), due));
    double bellFit = -1;
    qsizetype bellStart = 0;
    for (qsizetype lag = qMax<qint64>(0, (dueMs - 1500) / WindowMs); lag <= (dueMs + 1500) / WindowMs;
         ++lag) {
        if (lag + bellLength > qsizetype(windows.size()))
            break;
        const double fit
            = bestCorrelation({ windows.begin() + lag, windows.begin() + lag + bellLength }, bellWindows);
        if (fit > bellFit) {
            bellFit = fit;
            bellStart = lag;
        }
    }
    qInfo("bell heard at %s (fit %.3f)",
        qPrintable(recordedAt(bellStart).toString(QStringLiteral("HH:mm:ss.zzz"))), bellFit);
    QVERIFY2(bellFit > 0.9, qPrintable(QString::number(bellFit)));
    qsizetype bellLast = 0;
    for (qsizetype i = 0; i < bellLength; ++i)
        if (bellWindows[i] > 0.01)
            bellLast = i;
    const qsizetype bellEnd = bellStart + bellLast + 1;
    const qsizetype speechOnset = firstLoud(windows, bellEnd);
    QVERIFY2(speechOnset < qsizetype(windows.size()), "nothing heard after the bell");
    const qint64 gapMs = (speechOnset - bellEnd) * WindowMs;
    qInfo("the Announcement's speech began %lld ms after the bell ended", gapMs);
    QVERIFY2(gapMs <= 1000, qPrintable(QString::number(gapMs)));

    // It is the Announcement that was heard there: its opening clause "考试开始" fits (the rest of a
    // rendering varies a little with what espeak-ng spoke before).
    EspeakSpeech speech;
    speech.synthesize(announcement);
    const std::optional<PcmSound> spoken = speech.synthesize(announcement);
    QVERIFY(spoken);
    const std::vector<double> reference = envelope(*spoken, WindowMs);
    const qsizetype referenceOnset = std::find_if(reference.begin(), reference.end(), [](double v) {
        return v > 0.01;
    }) - reference.begin();
    const std::vector<double> opening(
        reference.begin() + referenceOnset, reference.begin() + referenceOnset + 25);
    const std::vector<double> after(windows.begin() + speechOnset - 2,
        windows.begin() + std::min<qsizetype>(qsizetype(windows.size()), speechOnset + 30));
    const double fit = bestCorrelation(after, opening);
    QVERIFY2(fit > 0.9, qPrintable(QString::number(fit)));
    // And it was heard to its end: nothing cut it, and it lasted as long as its rendering.
    qsizetype speechLast = speechOnset;
    for (qsizetype i = speechOnset;
         i < qsizetype(windows.size()) && i < speechOnset + 2 * qsizetype(reference.size()); ++i)
        if (windows[i] > 0.01)
            speechLast = i;
    const double heardSeconds = (speechLast - speechOnset + 1) * WindowMs / 1000.0;
    const double renderedSeconds = audibleSeconds(reference, 0.01, WindowMs);
    QVERIFY2(qAbs(heardSeconds - renderedSeconds) < 0.3,
        qPrintable(QStringLiteral("heard %1 s, rendered %2 s").arg(heardSeconds).arg(renderedSeconds)));
}

QTEST_GUILESS_MAIN(TestReading)
#include "tst_reading.moc"
