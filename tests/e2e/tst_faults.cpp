#include "e2e/EndToEnd.h"
#include "e2e/Hearing.h"
#include "e2e/ProgramRun.h"
#include "platform/IniFile.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <memory>

// The real program under faults of its surroundings: the audio server dies or hangs, the sound files or the
// speech engine are missing, the program folder is read-only (an installed copy), the wall clock jumps. Each
// run is launched a few seconds before a minute in which something is due; the timetable is 语文 08:00 for
// 120 minutes unless a test says otherwise.
class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void audioServerKilledDuringARun_data();
    void audioServerKilledDuringARun();
    void audioServerFrozenOverABoundary();
    void everySoundFileMissing();
    void speechEngineMissing_data();
    void speechEngineMissing();
    void readOnlyProgramFolder_data();
    void readOnlyProgramFolder();
    void clockJumpsAnHourForwardAndBack();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
    QList<SoundMeasure::Reference> m_references;
};

namespace {

const QString ChineseExam = QStringLiteral("语文,08,00,120");
const QTime Bell = QTime(7, 52); // bell and Announcement 1 for 语文

QStringList minutesOf(const QList<ProgramStep>& steps)
{
    QStringList minutes;
    for (const ProgramStep& step : steps)
        minutes << step.wallClock.toString(QStringLiteral("HH:mm"));
    return minutes;
}

QString espeakDataDir()
{
    const QString phonemes = ProgramRun::systemLibraryFile(QStringLiteral("espeak-ng-data/phontab"));
    return phonemes.isEmpty() ? QString() : QFileInfo(phonemes).path();
}

} // namespace

void TestFaults::initTestCase()
{
    LZ_E2E_START(m_server);
    m_references = Hearing::references();
}

void TestFaults::audioServerKilledDuringARun_data()
{
    QTest::addColumn<QTime>("killedAt");
    QTest::addColumn<int>("awayMs");
    QTest::addColumn<bool>("backInTime");
    // Qt 6.4 tries to reconnect once, three seconds after it lost the server, and never again; the program
    // then plays on a connection of its own.
    QTest::newRow("back before Qt tries to reconnect") << QTime(7, 56, 53) << 0 << true;
    // Killed earlier, so that the server and the recording are surely back before 07:57.
    QTest::newRow("back after Qt gave up") << QTime(7, 56, 46) << 5000 << true;
    QTest::newRow("away over the next Announcement") << QTime(7, 56, 53) << 10000 << false;
}

// The server is killed while Announcement 8 plays at 07:56; Announcement 3 is due at 07:57.
void TestFaults::audioServerKilledDuringARun()
{
    QFETCH(QTime, killedAt);
    QFETCH(int, awayMs);
    QFETCH(bool, backInTime);
    const QTime next(7, 57);

    // Launched three seconds before the kill, so the kill falls in Announcement 8.
    const QTime launch = killedAt.addSecs(-3);
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.setSeconds(launch.secsTo(next) + 4 + awayMs / 1000);
    QVERIFY(run.start(launch));
    run.waitUntil(killedAt);
    m_server->kill();
    QThread::msleep(ulong(awayMs));
    QVERIFY(m_server->start());
    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY2(run.waitForExit(), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();

    // The run went on: it neither crashed nor hung, and it sounded every due Announcement, even without a
    // server.
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.sounds(), QStringList({ "whistling.wav", "c08.wav", "whistling.wav", "c03.wav" }));
    QCOMPARE(minutesOf(run.steps()), QStringList({ "07:56", "07:56", "07:57", "07:57" }));
    QCOMPARE(run.informs() + run.errors(), QStringList());

    if (backInTime) {
        Hearing::verifyHeard(run, recording, heard, m_references, { "whistling.wav", "c03.wav" }, next);
    } else {
        // Without a server the sounds end at once instead of waiting for their length.
        const QList<ProgramStep>& steps = run.steps();
        QVERIFY2(steps.at(3).sinceLaunchMs - steps.at(2).sinceLaunchMs < 1000, qPrintable(run.transcript()));
        qInfo("heard after the server came back: %s",
            qPrintable(Hearing::names(SoundMeasure::identify(heard, m_references)).join(QLatin1Char(' '))));
    }
}

// The server hangs (SIGSTOP) ten seconds before 07:56, when Announcement 8 is due, and runs again 70 s later.
// A second exam, 物理 from 07:00, ends at 07:58 with its own bell and Announcement.
void TestFaults::audioServerFrozenOverABoundary()
{
    const QTime frozenAt(7, 55, 50);
    const QTime frozen(7, 56);
    const QTime resumedAt = frozenAt.addSecs(70);
    const QTime heard(7, 58);

    ProgramRun run;
    run.addSlot(QStringLiteral("物理,07,00,58"));
    run.addSlot(ChineseExam);
    const QTime launch = frozenAt.addSecs(-5);
    run.setSeconds(launch.secsTo(heard) + 8);
    run.setTimeout(launch.secsTo(heard) + 60);
    QVERIFY(run.start(launch));
    run.waitUntil(frozenAt);
    m_server->freeze();
    auto resume = qScopeGuard([&] { m_server->resume(); });

    // "停止" and "启动" answer at once while the server hangs and its Announcement waits for it.
    QStringList clickTimes;
    for (const QString& control : { QStringLiteral("Button2"), QStringLiteral("Button1") }) {
        run.waitUntil(frozen.addSecs(control == QLatin1String("Button2") ? 20 : 25));
        QElapsedTimer answer;
        answer.start();
        run.click(control);
        const QStringList clicked = run.waitForLine(QStringLiteral("clicked"), 10000);
        QVERIFY2(clicked.value(1) == control, qPrintable(control + QStringLiteral(" was not clicked")));
        QVERIFY2(answer.elapsed() < 1000,
            qPrintable(QStringLiteral("%1 answered after %2 ms").arg(control).arg(answer.elapsed())));
        clickTimes << QString::number(answer.elapsed());
    }
    qInfo("Stop and Start answered after %s ms", qPrintable(clickTimes.join(QStringLiteral(" and "))));

    run.waitUntil(resumedAt);
    m_server->resume();
    resume.dismiss();
    run.waitUntil(heard.addSecs(-20)); // 07:57's sounds are over by then, whether heard or not
    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY2(run.waitForExit(60000), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound recorded = recording.stop();
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());

    // The window's event loop ran every second of the freeze.
    qint64 previous = -1;
    int beatsWhileFrozen = 0;
    for (const ProgramBeat& beat : run.beats()) {
        if (beat.wallClock < frozenAt || beat.wallClock > resumedAt)
            continue;
        QVERIFY2(previous < 0 || beat.sinceLaunchMs - previous < 2000,
            qPrintable(QStringLiteral("no heartbeat for %1 ms before %2")
                           .arg(beat.sinceLaunchMs - previous)
                           .arg(beat.wallClock.toString(QStringLiteral("HH:mm:ss.zzz")))));
        previous = beat.sinceLaunchMs;
        ++beatsWhileFrozen;
    }
    QVERIFY2(beatsWhileFrozen >= 65, qPrintable(QStringLiteral("%1 heartbeats").arg(beatsWhileFrozen)));

    // 07:56's minute pass ran on time; its sounds could not start and ended after a bounded wait, in order.
    QList<ProgramStep> atFrozen;
    for (const ProgramStep& step : run.steps()) {
        if (step.wallClock.hour() == frozen.hour() && step.wallClock.minute() == frozen.minute())
            atFrozen << step;
    }
    QCOMPARE(atFrozen.size(), 2);
    QCOMPARE(atFrozen.at(0).sound, QStringLiteral("whistling.wav"));
    QCOMPARE(atFrozen.at(1).sound, QStringLiteral("c08.wav"));
    QVERIFY2(atFrozen.first().wallClock < frozen.addMSecs(500),
        qPrintable(atFrozen.first().wallClock.toString(QStringLiteral("HH:mm:ss.zzz"))));
    QVERIFY2(
        atFrozen.at(1).sinceLaunchMs - atFrozen.at(0).sinceLaunchMs < 8000, qPrintable(run.transcript()));

    // Once the server runs again, the next minute's Announcement is heard, on time.
    Hearing::verifyHeard(run, recording, recorded, m_references, { "ringing.wav", "c06.wav" }, heard);
}

void TestFaults::everySoundFileMissing()
{
    ProgramRun run(false);
    run.addSlot(ChineseExam);
    run.setSeconds(7);
    MonitorRecording recording;
    PcmSound heard;
    QVERIFY2(Hearing::recordRun(run, Bell.addSecs(-4), recording, heard), qPrintable(run.transcript()));

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    QCOMPARE(run.sounds(), QStringList({ "ringing.wav", "c01.wav" }));
    // The default sound stands in for each, and the run goes on.
    Hearing::verifyHeard(run, recording, heard, m_references, { "default", "default" }, Bell);
}

void TestFaults::speechEngineMissing_data()
{
    QTest::addColumn<QStringList>("keptEntries"); // of espeak-ng's data folder; empty: a folder without data

    const QString real = espeakDataDir();
    QStringList allButVoices = QDir(real).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    allButVoices.removeAll(QStringLiteral("lang"));
    allButVoices.removeAll(QStringLiteral("voices"));
    QTest::newRow("espeak-ng's data missing") << QStringList();
    QTest::newRow("its Mandarin voice missing") << allButVoices;
}

// Text to speech was the saved voice; the engine cannot be initialised this time.
void TestFaults::speechEngineMissing()
{
    QFETCH(QStringList, keptEntries);
    QVERIFY2(!espeakDataDir().isEmpty(), "espeak-ng-data is missing (scripts/install-deps installs it)");
    QTemporaryDir espeakHome;
    const QDir data(espeakHome.filePath(QStringLiteral("espeak-ng-data")));
    QVERIFY(data.mkpath(QStringLiteral(".")));
    for (const QString& entry : keptEntries)
        QVERIFY(QFile::link(espeakDataDir() + QLatin1Char('/') + entry, data.filePath(entry)));

    ProgramRun run;
    QFile ini(run.path(QStringLiteral("auto.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[info]\r\nnsound=8\r\n");
    ini.close();
    run.addSlot(ChineseExam);
    run.setSeconds(7);
    run.setEnvironment(QStringLiteral("ESPEAK_DATA_PATH"), espeakHome.path());
    MonitorRecording recording;
    PcmSound heard;
    QVERIFY2(Hearing::recordRun(run, Bell.addSecs(-4), recording, heard), qPrintable(run.transcript()));

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs(),
        QStringList { QStringLiteral("你的电脑TTS语音没有安装或配置有问题，文本转语音功能无法使用！") });
    QCOMPARE(run.errors(), QStringList());
    QVERIFY(!run.isEnabled(QStringLiteral("BitBtn2")));
    QVERIFY(!run.isEnabled(QStringLiteral("RadioButton6")));
    QVERIFY(run.isChecked(QStringLiteral("RadioButton3")));
    // The run plays the female voice instead.
    QCOMPARE(run.sounds(), QStringList({ "ringing.wav", "c01.wav" }));
    Hearing::verifyHeard(run, recording, heard, m_references, { "ringing.wav", "c01.wav" }, Bell);
}

void TestFaults::readOnlyProgramFolder_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable: portable, everything beside the program") << false;
    QTest::newRow("read-only: installed, the user's files in the data folder") << true;
}

// A program folder without write permission is an installed copy (even for root, which honours the folder's
// mode bits as every write of the program does): what the program writes goes to ~/.local/share/lanzhong, and
// the run sounds as from a writable folder, which keeps everything beside the program as it always has.
void TestFaults::readOnlyProgramFolder()
{
    QFETCH(bool, readOnly);
    ProgramRun run;
    QTemporaryDir home;
    run.setEnvironment(QStringLiteral("HOME"), home.path());
    run.setEnvironment(QStringLiteral("XDG_DATA_HOME"), QString()); // the default, below HOME
    const QString dataFolder = home.filePath(QStringLiteral(".local/share/lanzhong"));
    const QStringList before = QDir(run.folder()).entryList(QDir::Files);
    if (readOnly) {
        QVERIFY(QFile::setPermissions(run.folder(),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                | QFile::ExeOther));
    }
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(run.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    run.addSlot(ChineseExam);
    run.setVoice(QStringLiteral("RadioButton1"));
    run.setSeconds(7);
    MonitorRecording recording;
    PcmSound heard;
    QVERIFY2(Hearing::recordRun(run, Bell.addSecs(-4), recording, heard), qPrintable(run.transcript()));

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    const QString writeFolder = readOnly ? dataFolder : run.folder();
    if (readOnly) {
        QCOMPARE(QDir(run.folder()).entryList(QDir::Files), before);
        QCOMPARE(QDir(dataFolder).entryList(QDir::Files), QStringList { QStringLiteral("auto.ini") });
    } else {
        QVERIFY(!QFileInfo::exists(dataFolder));
        QStringList expected = before;
        expected << QStringLiteral("auto.ini");
        expected.sort();
        QStringList found = QDir(run.folder()).entryList(QDir::Files);
        found.sort();
        QCOMPARE(found, expected);
    }
    // The start counter, and at "退出" the voice, were kept there.
    const IniFile settings(writeFolder + QStringLiteral("/auto.ini"));
    QCOMPARE(settings.readInteger(QStringLiteral("info"), QStringLiteral("totalnum"), 0), 1);
    QCOMPARE(settings.readInteger(QStringLiteral("info"), QStringLiteral("nsound"), 0), 1);
    QCOMPARE(run.sounds(), QStringList({ "ringing.wav", "a01.wav" }));
    Hearing::verifyHeard(run, recording, heard, m_references, { "ringing.wav", "a01.wav" }, Bell);
}

// 语文 at 08:00 and 数学 at 09:00 both have Announcement 8 at four minutes before their start. The clock is
// set an hour ahead while the first one plays, and back again while the second one plays.
void TestFaults::clockJumpsAnHourForwardAndBack()
{
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.addSlot(QStringLiteral("数学,09,00,60"));
    run.setSeconds(30);
    MonitorRecording recording;
    QVERIFY(recording.start());
    QVERIFY(run.start(QTime(7, 56, 33), true));
    run.waitUntil(QTime(7, 56, 38));
    run.moveClock(3600);
    run.waitUntil(QTime(7, 56, 43));
    run.moveClock(0);
    QVERIFY2(run.waitForExit(), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    // 07:56 once (not again after the clock came back), 08:56 once, then 07:57 as usual.
    const QStringList expected { "whistling.wav", "c08.wav", "whistling.wav", "c08.wav", "whistling.wav",
        "c03.wav" };
    QCOMPARE(run.sounds(), expected);
    QCOMPARE(minutesOf(run.steps()), QStringList({ "07:56", "07:56", "08:56", "08:56", "07:57", "07:57" }));
    const QList<SoundMeasure::HeardSound> found = SoundMeasure::identify(heard, m_references);
    QCOMPARE(Hearing::names(found), expected);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
