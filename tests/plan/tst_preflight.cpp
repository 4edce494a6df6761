#include "plan/Preflight.h"
#include "platform/AudioProbe.h"
#include "platform/ClockSync.h"
#include "platform/EspeakSpeech.h"
#include "support/AudioServer.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <memory>
#include <optional>
#include <unistd.h>

using Level = CheckResult::Level;
Q_DECLARE_METATYPE(CheckResult::Level)

namespace {

const QStringList Titles = { QStringLiteral("音频服务"), QStringLiteral("声音输出"),
    QStringLiteral("声音文件"), QStringLiteral("文字转语音"), QStringLiteral("系统时钟"),
    QStringLiteral("文件夹"), QStringLiteral("屏幕保护") };

// Every check bounds its waits; this only keeps a broken one from hanging the test.
constexpr int AnswerLimitMs = 30000;

// On a worker thread, as the program runs it; empty when it did not answer in time.
QList<CheckResult> run(const PreflightRequest& request, qint64* tookMs = nullptr)
{
    QElapsedTimer running;
    running.start();
    QFuture<QList<CheckResult>> future = QtConcurrent::run(runPreflight, request);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, AnswerLimitMs))
        return {};
    if (tookMs)
        *tookMs = running.elapsed();
    return future.result();
}

std::optional<CheckResult> resultFor(const QList<CheckResult>& results, const QString& title)
{
    for (const CheckResult& result : results)
        if (result.title == title)
            return result;
    return std::nullopt;
}

QString describe(const QList<CheckResult>& results)
{
    QStringList lines;
    for (const CheckResult& result : results)
        lines << QStringLiteral("%1 [%2] %3").arg(result.title).arg(int(result.level)).arg(result.message);
    return lines.join(QLatin1Char('\n'));
}

bool pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool copySupplied(const QString& name, const QString& target)
{
    return QFile::copy(QStringLiteral(LZ_BIN_DIR "/") + name, target);
}

// timedate1 as systemd serves it, on a bus of the test's own.
class FakeTimedate : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTPSynchronized READ ntpSynchronized)
public:
    bool ntpSynchronized() const { return synchronized; }
    bool synchronized = false;
};

// Runs the check in preflight_runner with `environment` added; its results, empty when it did not finish in
// time. With `answering` the test's event loop runs meanwhile (and answers D-Bus calls to its objects).
QList<CheckResult> runElsewhere(const QProcessEnvironment& environment, bool answering = true)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(environment);
    QProcess runner;
    runner.setProcessEnvironment(all);
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QStringLiteral(LZ_PREFLIGHT_RUNNER));
    const bool finished = answering
        ? QTest::qWaitFor([&] { return runner.state() == QProcess::NotRunning; }, AnswerLimitMs)
        : runner.waitForFinished(AnswerLimitMs);
    if (!finished || runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0)
        return {};
    QList<CheckResult> results;
    for (const QString& line : QString::fromUtf8(runner.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3)
            results.append({ fields[1], Level(fields[0].toInt()), fields[2] });
    }
    return results;
}

} // namespace

// The checks made to fail as they fail on a school's computer: a private audio server stopped, frozen, muted
// or turned down; sound files removed and broken; folders that cannot be written; a machine without speech
// data, D-Bus or display.
class TestPreflight : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void audioOutput_data();
    void audioOutput();
    void frozenServerIsReportedWithinTheDeadline();
    void soundFiles_data();
    void soundFiles();
    void folders_data();
    void folders();
    void clockShowsTheProgramsTime();
    void clockOverTheSystemBus_data();
    void clockOverTheSystemBus();
    void allPassOnAHealthyComputer();
    void bareComputer();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
    bool m_serverUp = false;
};

void TestPreflight::initTestCase()
{
    m_server = std::make_unique<PrivateAudioServer>();
    m_serverUp = m_server->start();
    QVERIFY2(QFile::exists(QStringLiteral(LZ_BIN_DIR "/ringing.wav")), "the supplied sounds are built");
}

// Each test starts with a running server, its output unmuted at full volume.
void TestPreflight::cleanup()
{
    if (!m_serverUp)
        return;
    m_server->resume();
    if (!audioServerHas(QStringLiteral("sinks"))) {
        m_server->stop();
        QVERIFY(m_server->start());
    }
    QVERIFY(pactl({ QStringLiteral("set-sink-mute"), QStringLiteral("ci_sink"), QStringLiteral("0") }));
    QVERIFY(pactl({ QStringLiteral("set-sink-volume"), QStringLiteral("ci_sink"), QStringLiteral("100%") }));
}

void TestPreflight::audioOutput_data()
{
    QTest::addColumn<QStringList>("pactlArguments"); // what is done to the server first
    QTest::addColumn<bool>("stopServer");
    QTest::addColumn<Level>("serverLevel");
    QTest::addColumn<Level>("outputLevel"); // when the server answers
    QTest::addColumn<QString>("says"); // in the last audio result

    const QStringList none;
    QTest::newRow("healthy") << none << false << Level::Pass << Level::Pass << QStringLiteral("音量 100%");
    QTest::newRow("muted") << QStringList { "set-sink-mute", "ci_sink", "1" } << false << Level::Pass
                           << Level::Warning << QStringLiteral("已静音（音量 100%）：请取消静音");
    QTest::newRow("volume 30 %") << QStringList { "set-sink-volume", "ci_sink", "30%" } << false
                                 << Level::Pass << Level::Warning
                                 << QStringLiteral("音量只有 30%：请调高音量");
    QTest::newRow("volume 50 % is enough") << QStringList { "set-sink-volume", "ci_sink", "50%" } << false
                                           << Level::Pass << Level::Pass << QStringLiteral("音量 50%");
    QTest::newRow("no output") << QStringList { "unload-module", "module-null-sink" } << false << Level::Pass
                               << Level::Failure << QStringLiteral("没有默认声音输出");
    QTest::newRow("server stopped") << none << true << Level::Failure << Level::Failure
                                    << QStringLiteral("无法连接音频服务");
}

void TestPreflight::audioOutput()
{
    QFETCH(QStringList, pactlArguments);
    QFETCH(bool, stopServer);
    QFETCH(Level, serverLevel);
    QFETCH(Level, outputLevel);
    QFETCH(QString, says);
    if (!m_serverUp)
        QSKIP("no audio server can be started here (pulseaudio)");
    if (stopServer)
        m_server->stop();
    if (!pactlArguments.isEmpty())
        QVERIFY(pactl(pactlArguments));

    const QList<CheckResult> results = run({});
    const auto server = resultFor(results, QStringLiteral("音频服务"));
    QVERIFY2(server, qPrintable(describe(results)));
    QCOMPARE(server->level, serverLevel);
    const auto output = resultFor(results, QStringLiteral("声音输出"));
    // With no server there is no output to ask about: the one failure says all.
    QCOMPARE(output.has_value(), !stopServer);
    const CheckResult& last = output ? *output : *server;
    if (output)
        QCOMPARE(output->level, outputLevel);
    QVERIFY2(last.message.contains(says), qPrintable(last.message));
    if (last.level != Level::Pass)
        QVERIFY2(last.message.contains(QStringLiteral("：请")), qPrintable(last.message));
    if (output && output->level == Level::Warning)
        QVERIFY2(output->message.contains(QStringLiteral("“Null Output”")), qPrintable(output->message));
}

// A hung server takes the connection and never answers: the check says so within its deadline.
void TestPreflight::frozenServerIsReportedWithinTheDeadline()
{
    if (!m_serverUp)
        QSKIP("no audio server can be started here (pulseaudio)");
    m_server->freeze();
    qint64 tookMs = -1;
    const QList<CheckResult> results = run({}, &tookMs);
    m_server->resume();
    QVERIFY2(!results.isEmpty(), "no answer from the check");
    qInfo("the check answered after %lld ms under a frozen server", tookMs);
    const auto server = resultFor(results, QStringLiteral("音频服务"));
    QVERIFY(server);
    QCOMPARE(server->level, Level::Failure);
    QVERIFY2(server->message.startsWith(QStringLiteral("音频服务无响应")), qPrintable(server->message));
    QVERIFY(!resultFor(results, QStringLiteral("声音输出")));

    // Once it runs again it is found again.
    const auto again = resultFor(run({}), QStringLiteral("音频服务"));
    QVERIFY(again);
    QCOMPARE(again->level, Level::Pass);
}

// The write folder (recordings, custom voices) is searched before the program's own, as the run does.
void TestPreflight::soundFiles_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("cut"); // a copy broken off after its first 30 bytes
    QTest::addColumn<QStringList>("named"); // in the failure, after what
    QTest::addColumn<QStringList>("says");

    const QStringList none;
    QTest::newRow("all there") << none << none << none << QStringList { "4 个声音文件都能播放" };
    QTest::newRow("a supplied voice removed")
        << QStringList { "program/c04.wav" } << none << QStringList { "c04.wav" }
        << QStringList { "缺少 c04.wav：", "默认提示音" };
    QTest::newRow("a supplied voice broken")
        << none << QStringList { "program/a01.wav" } << QStringList { "a01.wav" }
        << QStringList { "无法读取 a01.wav：", "默认提示音" };
    QTest::newRow("one removed and one broken")
        << QStringList { "program/c04.wav" } << QStringList { "program/ringing.wav" }
        << QStringList { "c04.wav", "ringing.wav" } << QStringList { "缺少 c04.wav；无法读取 ringing.wav" };
    QTest::newRow("custom voice not recorded")
        << QStringList { "write/d01.wav" } << none << QStringList { "d01.wav" }
        << QStringList { "自定义语音尚未录制 d01.wav" };
    // What the run plays is the first found, so a broken recording is not saved by the supplied file.
    QTest::newRow("a broken copy in the write folder")
        << none << QStringList { "write/ringing.wav" } << QStringList { "ringing.wav" }
        << QStringList { "无法读取 ringing.wav" };
}

void TestPreflight::soundFiles()
{
    QFETCH(QStringList, removed);
    QFETCH(QStringList, cut);
    QFETCH(QStringList, named);
    QFETCH(QStringList, says);
    QTemporaryDir root;
    QDir dir(root.path());
    QVERIFY(dir.mkdir(QStringLiteral("program")) && dir.mkdir(QStringLiteral("write")));
    for (const QString name : { "ringing.wav", "c04.wav", "a01.wav" })
        QVERIFY(copySupplied(name, dir.filePath(QStringLiteral("program/") + name)));
    QVERIFY(copySupplied(QStringLiteral("a01.wav"), dir.filePath(QStringLiteral("write/d01.wav"))));
    for (const QString& path : removed)
        QVERIFY(QFile::remove(dir.filePath(path)));
    for (const QString& path : cut) {
        if (!QFile::exists(dir.filePath(path)))
            QVERIFY(copySupplied(QFileInfo(path).fileName(), dir.filePath(path)));
        QVERIFY(QFile::resize(dir.filePath(path), 30));
    }

    PreflightRequest request;
    request.files
        = QStringList { "ringing.wav", "c04.wav", "ringing.wav", "a01.wav", "d01.wav", "ringing.wav" };
    request.customFiles = QStringList { "d01.wav" };
    request.soundDirs
        = QStringList { dir.filePath(QStringLiteral("write")), dir.filePath(QStringLiteral("program")) };
    const auto files = resultFor(run(request), QStringLiteral("声音文件"));
    QVERIFY(files);
    QCOMPARE(files->level, named.isEmpty() ? Level::Pass : Level::Failure);
    for (const QString& part : says)
        QVERIFY2(files->message.contains(part), qPrintable(files->message));
    for (const QString name : { "ringing.wav", "c04.wav", "a01.wav", "d01.wav" })
        QVERIFY2(files->message.contains(name) == named.contains(name), qPrintable(files->message));
}

void TestPreflight::folders_data()
{
    QTest::addColumn<QStringList>(
        "folders"); // under a folder holding existing/, readonly/ and the file "file"
    QTest::addColumn<QStringList>("failing");

    const QStringList none;
    QTest::newRow("existing") << QStringList { "existing" } << none;
    QTest::newRow("a journal folder not made yet") << QStringList { "existing", "journal/2026" } << none;
    QTest::newRow("a folder under a file")
        << QStringList { "existing", "file/sub" } << QStringList { "file/sub" };
    QTest::newRow("a read-only folder") << QStringList { "readonly" } << QStringList { "readonly" };
}

void TestPreflight::folders()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, failing);
    if (folders.contains(QStringLiteral("readonly")) && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder; the folder under a file fails for root too");
    QTemporaryDir root;
    QDir dir(root.path());
    QVERIFY(dir.mkdir(QStringLiteral("existing")) && dir.mkdir(QStringLiteral("readonly")));
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::setPermissions(
        dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser));

    PreflightRequest request;
    for (const QString& folder : folders)
        request.folders << dir.filePath(folder);
    const auto result = resultFor(run(request), QStringLiteral("文件夹"));
    QVERIFY(result);
    QCOMPARE(result->level, failing.isEmpty() ? Level::Pass : Level::Failure);
    for (const QString& folder : folders)
        QVERIFY2(result->message.contains(dir.filePath(folder)) == failing.contains(folder),
            qPrintable(result->message));

    // No litter: the folders hold what they held, and a folder made for the test is gone.
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(dir.entryList(everything, QDir::Name), QStringList({ "existing", "file", "readonly" }));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("existing"))).entryList(everything), QStringList());
}

// Whatever this machine's bus says (CI machines often have none), the answer comes, and shows the program's
// time for comparing with the school's bell.
void TestPreflight::clockShowsTheProgramsTime()
{
    PreflightRequest request;
    request.now = QDateTime(QDate(2026, 6, 8), QTime(7, 50, 12));
    const auto clock = resultFor(run(request), QStringLiteral("系统时钟"));
    QVERIFY(clock);
    qInfo("%s", qPrintable(clock->message));
    QVERIFY(clock->level != Level::Failure);
    QVERIFY2(clock->message.startsWith(QStringLiteral("本机时间 07:50:12，")), qPrintable(clock->message));
    QString why;
    const ClockSync::State state = ClockSync::query(&why);
    QCOMPARE(clock->level, state == ClockSync::State::Synchronized ? Level::Pass : Level::Warning);
    if (state == ClockSync::State::Unknown)
        QVERIFY2(clock->message.contains(why), qPrintable(clock->message));
}

// systemd's answer, or none, over a bus of the test's own given to the check as the system bus.
void TestPreflight::clockOverTheSystemBus_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("synchronized");
    QTest::addColumn<bool>("answering");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("says");
    QTest::newRow("synchronised") << true << true << true << Level::Pass
                                  << QStringLiteral("，已与网络时间同步");
    QTest::newRow("not synchronised") << true << false << true << Level::Warning
                                      << QStringLiteral("，系统时钟未与网络时间同步：请核对学校铃声");
    QTest::newRow("a bus without timedate1")
        << false << false << true << Level::Warning
        << QStringLiteral("无法确认系统时钟是否同步（本机没有 timedate1 服务）");
    QTest::newRow("timedate1 does not answer")
        << true << true << false << Level::Warning
        << QStringLiteral("无法确认系统时钟是否同步（timedate1 服务无响应）");
}

void TestPreflight::clockOverTheSystemBus()
{
    QFETCH(bool, served);
    QFETCH(bool, synchronized);
    QFETCH(bool, answering);
    QFETCH(Level, level);
    QFETCH(QString, says);
    QTemporaryDir root;
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
            QStringLiteral("--address=unix:path=") + root.filePath(QStringLiteral("bus")) });
    if (!daemon.waitForStarted(5000))
        QSKIP("no dbus-daemon here");
    QVERIFY(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    const auto stopDaemon = qScopeGuard([&] {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-system"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    });
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-system"));
    QVERIFY(bus.isConnected());
    FakeTimedate timedate;
    timedate.synchronized = synchronized;
    if (served) {
        QVERIFY(bus.registerObject(
            QStringLiteral("/org/freedesktop/timedate1"), &timedate, QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.timedate1")));
    }

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    const QList<CheckResult> results = runElsewhere(environment, answering);
    const auto clock = resultFor(results, QStringLiteral("系统时钟"));
    QVERIFY2(clock, qPrintable(describe(results)));
    QCOMPARE(clock->level, level);
    QVERIFY2(clock->message.contains(says), qPrintable(clock->message));
}

// The supplied sounds, speech, folders that can be written and a healthy server: nothing to report but the
// clock where this machine cannot say whether it is synchronised, and the screen where there is no display.
void TestPreflight::allPassOnAHealthyComputer()
{
    if (!m_serverUp)
        QSKIP("no audio server can be started here (pulseaudio)");
    EspeakSpeech speech;
    QTemporaryDir root;
    PreflightRequest request;
    request.files
        = QStringList { "ringing.wav", "c01.wav", "c04.wav", "whistling.wav", "c06.wav", "ringing.wav" };
    request.soundDirs = QStringList { root.filePath(QStringLiteral("write")), QStringLiteral(LZ_BIN_DIR) };
    request.speechChosen = true;
    request.speech = &speech;
    request.folders = QStringList { root.path(), root.filePath(QStringLiteral("journal")) };
    request.now = QDateTime::currentDateTime();
    const QList<CheckResult> results = run(request);

    QStringList titles;
    for (const CheckResult& result : results)
        titles << result.title;
    QCOMPARE(titles, Titles);
    QStringList mayWarn { QStringLiteral("系统时钟") };
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        mayWarn << QStringLiteral("屏幕保护");
    QStringList summary;
    for (const CheckResult& result : results) {
        QVERIFY2(
            result.level == Level::Pass || (result.level == Level::Warning && mayWarn.contains(result.title)),
            qPrintable(describe(results)));
        if (result.level != Level::Pass)
            summary << result.title + QStringLiteral("：") + result.message;
    }
    QCOMPARE(preflightSummary(results), summary.join(QLatin1Char('\n')));
    qInfo("%s", qPrintable(describe(results)));
}

// No espeak-ng data, no system or session bus, no display: speech fails, and the clock and the screen saver
// cannot be vouched for. The checks run in a process of their own set up that way.
void TestPreflight::bareComputer()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("espeak-ng-data"))); // found, and empty
    const QString deadBus = QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ESPEAK_DATA_PATH"), root.path());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), deadBus);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), deadBus);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QList<CheckResult> results = runElsewhere(environment);
    const auto speech = resultFor(results, QStringLiteral("文字转语音"));
    QVERIFY2(speech, qPrintable(describe(results)));
    QCOMPARE(speech->level, Level::Failure);
    QVERIFY2(speech->message.startsWith(EspeakSpeech::unavailableReason()), qPrintable(speech->message));
    const auto clock = resultFor(results, QStringLiteral("系统时钟"));
    QVERIFY(clock);
    QCOMPARE(clock->level, Level::Warning);
    QVERIFY2(clock->message.contains(QStringLiteral("无法确认系统时钟是否同步（本机没有 timedate1 服务）")),
        qPrintable(clock->message));
    const auto screen = resultFor(results, QStringLiteral("屏幕保护"));
    QVERIFY(screen);
    QCOMPARE(screen->level, Level::Warning);
    QVERIFY2(screen->message.startsWith(QStringLiteral("无法阻止屏幕保护：倒计时屏幕可能变黑")),
        qPrintable(screen->message));
}

int main(int argc, char* argv[])
{
    // The screen-saver check asks the X display, as the program does on one.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestPreflight test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preflight.moc"
