#include "e2e/EndToEnd.h"
#include "e2e/Hearing.h"
#include "e2e/ProgramRun.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

// Starting, stopping and leaving the real program as a user does, with buttons clicked through the driver and
// the wall clock moved by libfaketime; the timetable is 语文 08:00 for 120 minutes, whose 08:00 sounds the
// bell and "c04.wav".
class TestRunControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rehearsalDoesNotSilenceTheRealRun();
    void exitAfterStopLetsTheAnnouncementEnd();

private:
    PcmSound reference(const QString& name) const
    {
        for (const SoundMeasure::Reference& reference : m_references)
            if (reference.name == name)
                return reference.sound;
        return {};
    }

    std::unique_ptr<PrivateAudioServer> m_server;
    QList<SoundMeasure::Reference> m_references;
};

namespace {

const QString ChineseExam = QStringLiteral("语文,08,00,120");
const QStringList StartOfExam { "ringing.wav", "c04.wav" };

QStringList minutesOf(const QList<ProgramStep>& steps)
{
    QStringList minutes;
    for (const ProgramStep& step : steps)
        minutes << step.wallClock.toString(QStringLiteral("HH:mm"));
    return minutes;
}

} // namespace

void TestRunControl::initTestCase()
{
    LZ_E2E_START(m_server);
    m_references = Hearing::references();
}

// A teacher tries 08:00 out, stops, sets the clock back and starts again: 08:00 sounds again.
void TestRunControl::rehearsalDoesNotSilenceTheRealRun()
{
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.takeCommands();
    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY(run.start(QTime(7, 59, 40), true));
    QVERIFY2(run.waitForSteps(2), "08:00 did not sound");
    run.waitUntil(QTime(8, 0, 12)); // and has been heard
    run.click(QStringLiteral("Button2"));
    run.moveClock(-22); // from 08:00:12 back to 07:59:50
    run.click(QStringLiteral("Button1"));
    QVERIFY2(run.waitForSteps(4), "08:00 did not sound again");
    run.waitUntil(QTime(8, 0, 34)); // 08:00:12 again on the program's clock
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    QCOMPARE(run.sounds(), StartOfExam + StartOfExam);
    QCOMPARE(minutesOf(run.steps()), QStringList({ "08:00", "08:00", "08:00", "08:00" }));
    const QList<SoundMeasure::HeardSound> found = SoundMeasure::identify(heard, m_references);
    for (const SoundMeasure::HeardSound& sound : found)
        qInfo("heard %s at %.2f s (fit %.3f)", qPrintable(sound.name), sound.onsetSeconds, sound.correlation);
    QCOMPARE(Hearing::names(found), StartOfExam + StartOfExam);
    // The second bell heard is the one of the second run: as far after the first as the program started it.
    const double heardGap = found.at(2).onsetSeconds - found.at(0).onsetSeconds;
    const double startedGap = (run.steps().at(2).sinceLaunchMs - run.steps().at(0).sinceLaunchMs) / 1000.0;
    QVERIFY2(qAbs(heardGap - startedGap) < 0.3,
        qPrintable(QStringLiteral("%1 s, %2 s").arg(heardGap).arg(startedGap)));
    QVERIFY(startedGap > 20);
}

// "停止", then "退出" while the bell of 08:00 plays: the bell and "c04.wav" are heard to their ends, then the
// program ends.
void TestRunControl::exitAfterStopLetsTheAnnouncementEnd()
{
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.takeCommands();
    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY(run.start(QTime(7, 59, 55)));
    QVERIFY2(run.waitForSteps(1), "the bell of 08:00 did not start");
    QTest::qWait(500); // of its 2.2 seconds
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(30000), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    QCOMPARE(run.sounds(), StartOfExam);
    QCOMPARE(run.clicks().size(), 2);
    const qint64 exitPressed = run.clicks().at(1).second;
    QVERIFY2(run.steps().at(0).sinceLaunchMs < exitPressed && exitPressed < run.steps().at(1).sinceLaunchMs,
        qPrintable(run.transcript()));

    const QList<SoundMeasure::HeardSound> found = SoundMeasure::identify(heard, m_references);
    QCOMPARE(Hearing::names(found), StartOfExam);
    // Each sound as long as heard as it is; the recording went on after the program had ended.
    const std::vector<double> env = SoundMeasure::envelope(heard);
    for (qsizetype i = 0; i < found.size(); ++i) {
        const auto from = env.begin() + qsizetype(found.at(i).onsetSeconds * 50);
        const auto to
            = i + 1 < found.size() ? env.begin() + qsizetype(found.at(i + 1).onsetSeconds * 50) : env.end();
        const double heardSeconds = SoundMeasure::audibleSeconds({ from, to });
        const double fullSeconds
            = SoundMeasure::audibleSeconds(SoundMeasure::envelope(reference(found.at(i).name)));
        qInfo("%s heard for %.2f of %.2f s", qPrintable(found.at(i).name), heardSeconds, fullSeconds);
        QVERIFY(qAbs(heardSeconds - fullSeconds) < 0.4); // a cut bell lacked a second
    }
    // The program ended only once "c04.wav" had played.
    const PcmSound c04 = reference(QStringLiteral("c04.wav"));
    const qint64 c04EndMs = run.steps().at(1).sinceLaunchMs + c04.frameCount() * 1000 / c04.sampleRate;
    qInfo("退出 pressed %lld ms after the bell started; the program ended %lld ms after c04.wav's end",
        exitPressed - run.steps().at(0).sinceLaunchMs, run.exitMs() - c04EndMs);
    QVERIFY2(run.exitMs() >= c04EndMs - 300,
        qPrintable(QStringLiteral("ended %1 ms, c04 ends %2 ms").arg(run.exitMs()).arg(c04EndMs)));

    // The Announcement the exit waited for is in the journal too.
    const QDir journal(run.path(QStringLiteral("播放记录")));
    const QStringList days = journal.entryList({ QStringLiteral("*.csv") }, QDir::Files);
    QCOMPARE(days.size(), 1);
    QFile day(journal.filePath(days.first()));
    QVERIFY(day.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(day.readAll());
    QVERIFY2(lines.contains(QStringLiteral(",08:00,1,语文,4,")) && lines.contains(QStringLiteral("已播放")),
        qPrintable(lines));
}

QTEST_GUILESS_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
