#include "e2e/AccessibilityBus.h"
#include "e2e/EndToEnd.h"
#include "e2e/Hearing.h"
#include "e2e/ProgramRun.h"
#include "journal/Journal.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <time.h>

// The journal of the real program, as a school reads it after the exam: one line per Announcement with the
// moment it was heard, a miss named in the file and in the main window's alarm (read and pressed through the
// accessibility bus, as a screen reader would), a crash that spoils nothing, and a journal folder that cannot
// be written. 语文 08:00 for 120 minutes throughout.
class TestJournalDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void morningStartsAsHeard();
    void missNamedAndReplayed_data();
    void missNamedAndReplayed();
    void killedMidDayThenStartedAgain();
    void journalCannotBeWritten_data();
    void journalCannotBeWritten();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
    QList<SoundMeasure::Reference> m_references;
    AccessibilityBus m_bus;
};

namespace {

const QString ChineseExam = QStringLiteral("语文,08,00,120");
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

qint64 realMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Records the null sink's monitor, raw, on a thread of its own, and notes when each chunk arrived. A chunk
// never arrives before its last sample was taken, so the earliest arrival less the samples before it bounds
// when the first sample was taken; with a 10 ms capture latency that bound is a few milliseconds off. The
// sink's sample clock and the wall clock drift apart by a few milliseconds a minute, so a moment of the
// recording is placed by the chunks around it only.
class TimedRecording
{
public:
    static constexpr int Rate = 22050;

    ~TimedRecording() { stop(); }

    void start()
    {
        m_thread = std::thread([this] {
            QProcess capture;
            capture.start(QStringLiteral("parecord"),
                { QStringLiteral("--device=ci_sink.monitor"), QStringLiteral("--rate=22050"),
                    QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                    QStringLiteral("--latency-msec=10") });
            capture.waitForStarted(3000);
            while (!m_stopping) {
                if (!capture.waitForReadyRead(100))
                    continue;
                const qint64 arrived = realMicroseconds();
                m_samples += capture.readAllStandardOutput();
                m_arrivals.append({ m_samples.size() / 2, arrived });
            }
            capture.terminate();
            capture.waitForFinished(3000);
        });
        QThread::msleep(500); // the stream needs a moment before it captures
    }

    PcmSound stop()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            m_thread.join();
        }
        PcmSound sound;
        sound.sampleRate = Rate;
        sound.channels = 1;
        sound.samples = m_samples;
        return sound;
    }

    // The real wall clock at a moment of the recording, by the chunks within five seconds of it.
    QDateTime realTime(double seconds) const
    {
        const qint64 frame = qRound64(seconds * Rate);
        qint64 earliest = std::numeric_limits<qint64>::max();
        for (const auto& [frames, arrived] : m_arrivals) {
            if (qAbs(frames - frame) <= 5 * Rate)
                earliest = std::min(earliest, arrived - (frames - frame) * 1000000 / Rate);
        }
        return QDateTime::fromMSecsSinceEpoch(earliest / 1000);
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    QByteArray m_samples;
    QList<QPair<qint64, qint64>> m_arrivals; // frames so far, and when they had arrived (µs)
};

// Where, in seconds of the recording, the sound heard near `onset` had its first sample: the first sample
// above a threshold, less the reference's own lead-in before its first sample above it.
double firstSampleAt(const PcmSound& heard, double onset, const PcmSound& reference)
{
    constexpr int Threshold = 1000;
    const auto* r = reinterpret_cast<const qint16*>(reference.samples.constData());
    qint64 lead = 0;
    while (lead < reference.frameCount() && qAbs(r[lead * reference.channels]) < Threshold)
        ++lead;
    const auto* h = reinterpret_cast<const qint16*>(heard.samples.constData());
    const qint64 from = std::max<qint64>(0, qRound64((onset - 0.1) * heard.sampleRate));
    const qint64 to = std::min<qint64>(heard.frameCount(), qRound64((onset + 0.1) * heard.sampleRate));
    qint64 at = from;
    while (at < to && qAbs(h[at]) < Threshold)
        ++at;
    return double(at) / heard.sampleRate - double(lead) / reference.sampleRate;
}

// Today's journal file of a program folder, on the program's clock.
QString journalFile(const ProgramRun& run)
{
    const QDate today = run.programTime(QDateTime::currentDateTime()).date();
    return QDir(run.path(QStringLiteral("播放记录")))
        .filePath(today.toString(Qt::ISODate) + QStringLiteral(".csv"));
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The journal's lines, header excluded.
QList<QStringList> rowsOf(const QByteArray& bytes)
{
    QList<QStringList> rows = Journal::parse(QString::fromUtf8(bytes.mid(Bom.size()))).rows;
    if (!rows.isEmpty() && rows.first() == Journal::Header)
        rows.removeFirst();
    return rows;
}

QStringList column(const QList<QStringList>& rows, Journal::Column column)
{
    QStringList values;
    for (const QStringList& row : rows)
        values << row.value(column);
    return values;
}

// The file as the journal writes it: the BOM, the header, and every line ended by CR LF.
void verifyFileForm(const QByteArray& bytes)
{
    QVERIFY2(bytes.startsWith(Bom + Journal::formatLine(Journal::Header)), bytes.left(200).constData());
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QCOMPARE(bytes.count(Bom), 1);
}

} // namespace

void TestJournalDay::initTestCase()
{
    LZ_E2E_START(m_server);
    m_references = Hearing::references();

    m_bus.start();
}

namespace {

// The program's main window on the accessibility bus (tests/e2e/atspi_alarm.py): its output lines.
QStringList accessibility(const ProgramRun& run, const QString& command)
{
    return AccessibilityBus::script(QStringLiteral(LZ_ATSPI_SCRIPT), run, command);
}

} // namespace

// 07:52 … 10:00 of one exam in one run, the clock moved on to three seconds before each minute where
// something is due once the one before has been heard.
void TestJournalDay::morningStartsAsHeard()
{
    const QList<QPair<QTime, int>> due { { QTime(7, 52), 1 }, { QTime(7, 54), 2 }, { QTime(7, 56), 8 },
        { QTime(7, 57), 3 }, { QTime(8, 0), 4 }, { QTime(9, 45), 5 }, { QTime(10, 0), 6 } };
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.takeCommands();
    run.setTimeout(300);
    TimedRecording recording;
    recording.start();
    QVERIFY(run.start(due.first().first.addSecs(-3), true));
    QList<qint64> shifts; // of the program's clock while each minute sounded
    qint64 shift = 0;
    for (const auto& [minute, announcement] : due) {
        const QDateTime now = run.programTime(QDateTime::currentDateTime()).addSecs(shift);
        shift += now.secsTo(QDateTime(now.date(), minute.addSecs(-3)));
        run.moveClock(shift);
        shifts << shift;
        const QStringList journaled = run.waitForLine(QStringLiteral("journaled"), 60000);
        QVERIFY2(!journaled.isEmpty(), qPrintable(minute.toString() + run.transcript()));
    }
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(20000), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());

    const QByteArray bytes = bytesOf(journalFile(run));
    verifyFileForm(bytes);
    const QList<QStringList> rows = rowsOf(bytes);
    QStringList minutes, announcements;
    for (const auto& [minute, announcement] : due) {
        minutes << minute.toString(QStringLiteral("HH:mm"));
        announcements << QString::number(announcement);
    }
    QCOMPARE(column(rows, Journal::Due), minutes);
    QCOMPARE(column(rows, Journal::Announcement), announcements);
    QCOMPARE(column(rows, Journal::Result), QStringList(due.size(), QStringLiteral("已播放")));

    // Heard: each line's cue and voice, in order.
    QStringList expected;
    for (const QStringList& row : rows)
        expected << row.value(Journal::Cue) << row.value(Journal::Voice);
    const QList<SoundMeasure::HeardSound> found = SoundMeasure::identify(heard, m_references);
    QCOMPARE(Hearing::names(found), expected);

    // Each line's start against its cue's first sample on the monitor, on the program's clock.
    QList<qint64> differences;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SoundMeasure::HeardSound& cue = found.at(2 * i);
        const auto reference = std::find_if(m_references.cbegin(), m_references.cend(),
            [&](const SoundMeasure::Reference& r) { return r.name == cue.name; });
        const QDateTime onset
            = run.programTime(recording.realTime(firstSampleAt(heard, cue.onsetSeconds, reference->sound)))
                  .addSecs(shifts.at(i));
        const QDateTime started(QDate::fromString(rows.at(i).value(Journal::Date), Qt::ISODate),
            QTime::fromString(rows.at(i).value(Journal::Start), QStringLiteral("HH:mm:ss.zzz")));
        differences << started.msecsTo(onset);
        qInfo("%s started %s, heard %s: %lld ms later", qPrintable(rows.at(i).value(Journal::Due)),
            qPrintable(rows.at(i).value(Journal::Start)),
            qPrintable(onset.time().toString(QStringLiteral("HH:mm:ss.zzz"))), differences.last());
    }
    QList<qint64> sizes;
    for (qint64 difference : differences)
        sizes << qAbs(difference);
    std::sort(sizes.begin(), sizes.end());
    qInfo("start against onset: median %lld ms, largest %lld ms", sizes.at(sizes.size() / 2), sizes.last());
    for (qsizetype i = 0; i < differences.size(); ++i)
        QVERIFY2(qAbs(differences.at(i)) <= 50,
            qPrintable(QStringLiteral("%1 heard %2 ms after its start")
                           .arg(rows.at(i).value(Journal::Due))
                           .arg(differences.at(i))));
}

void TestJournalDay::missNamedAndReplayed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QTime>("minute");
    QTest::addColumn<QString>("result");
    QTest::newRow("audio server killed before 08:00")
        << "killed" << QTime(8, 0) << "未能播出：无法连接音频服务";
    QTest::newRow("output muted before 07:54")
        << "muted" << QTime(7, 54) << "未能播出：声音输出“Null Output”已静音";
}

// The fault comes three seconds before the minute; once it is over, the alarm's "重播" is pressed.
void TestJournalDay::missNamedAndReplayed()
{
    QFETCH(QString, fault);
    QFETCH(QTime, minute);
    QFETCH(QString, result);

    ProgramRun run;
    run.addSlot(ChineseExam);
    run.takeCommands();
    run.setTimeout(120);
    if (!AccessibilityBus::makeAccessible(run))
        QSKIP("no X display or session bus for the accessibility bus");
    QVERIFY(run.start(minute.addSecs(-6)));
    auto quit = qScopeGuard([&] {
        run.stopAndQuit();
        run.waitForExit(20000);
    });
    run.waitUntil(minute.addSecs(-3));
    if (fault == QLatin1String("killed")) {
        m_server->kill();
    } else {
        QVERIFY(
            QProcess::execute(QStringLiteral("pactl"),
                { QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("1") })
            == 0);
    }
    auto mended = qScopeGuard([&] {
        if (fault == QLatin1String("killed"))
            m_server->start();
        else
            QProcess::execute(QStringLiteral("pactl"),
                { QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0") });
    });
    const QStringList missed = run.waitForLine(QStringLiteral("journaled"), 60000);
    QVERIFY2(missed.value(1).endsWith(result), qPrintable(run.transcript() + missed.join(QLatin1Char('\t'))));

    QList<QStringList> rows = rowsOf(bytesOf(journalFile(run)));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(Journal::Due), minute.toString(QStringLiteral("HH:mm")));
    QCOMPARE(rows.first().value(Journal::Result), result);

    // The alarm in the main window, as the accessibility bus shows it.
    const QStringList shown = accessibility(run, QStringLiteral("show"));
    qInfo("on the accessibility bus: %s", qPrintable(shown.join(QStringLiteral(" | "))));
    QCOMPARE(shown,
        QStringList({ QStringLiteral("alarm\t") + missed.value(1), QStringLiteral("buttons\t重播\t知道了"),
            QStringLiteral("showing\t1") }));

    mended.dismiss();
    if (fault == QLatin1String("killed"))
        QVERIFY(m_server->start());
    else
        QCOMPARE(
            QProcess::execute(QStringLiteral("pactl"),
                { QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("0") }),
            0);
    MonitorRecording recording;
    QVERIFY(recording.start());
    const QStringList pressed = accessibility(run, QStringLiteral("replay"));
    QVERIFY2(pressed.contains(QStringLiteral("pressed")), qPrintable(pressed.join(QLatin1Char('\n'))));
    const QStringList replayed = run.waitForLine(QStringLiteral("journaled"), 60000);
    QTest::qWait(300);
    const PcmSound heard = recording.stop();
    QVERIFY2(
        replayed.value(1).endsWith(QStringLiteral("重播")), qPrintable(replayed.join(QLatin1Char('\t'))));

    rows = rowsOf(bytesOf(journalFile(run)));
    QCOMPARE(column(rows, Journal::Result), QStringList({ result, QStringLiteral("重播") }));
    QCOMPARE(rows.last().value(Journal::Announcement), rows.first().value(Journal::Announcement));
    const QStringList expected { rows.last().value(Journal::Cue), rows.last().value(Journal::Voice) };
    QCOMPARE(Hearing::names(SoundMeasure::identify(heard, m_references)), expected);
    // Replayed, the miss leaves the alarm, which hides.
    QCOMPARE(accessibility(run, QStringLiteral("show")),
        QStringList({ QStringLiteral("buttons\t"), QStringLiteral("showing\t0") }));

    quit.dismiss();
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(20000), qPrintable(run.transcript()));
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
}

// Killed while 07:56 sounds, after 07:52 and 07:54 were journaled; started again for 08:00.
void TestJournalDay::killedMidDayThenStartedAgain()
{
    ProgramRun run;
    run.addSlot(ChineseExam);
    run.takeCommands();
    QVERIFY(run.start(QTime(7, 51, 57), true));
    QVERIFY(!run.waitForLine(QStringLiteral("journaled"), 40000).isEmpty());
    const QDateTime now = run.programTime(QDateTime::currentDateTime());
    const qint64 shift = now.secsTo(QDateTime(now.date(), QTime(7, 53, 57)));
    run.moveClock(shift);
    QVERIFY(!run.waitForLine(QStringLiteral("journaled"), 40000).isEmpty());
    run.moveClock(shift + 120);
    QVERIFY2(run.waitForSteps(5), qPrintable(run.transcript())); // 07:56's cue has begun
    const QByteArray before = bytesOf(journalFile(run));
    QCOMPARE(rowsOf(before).size(), 2);
    run.crash();
    QCOMPARE(bytesOf(journalFile(run)), before);

    ProgramRun again(run.folder());
    again.addSlot(ChineseExam);
    again.setSeconds(10);
    QVERIFY(again.start(QTime(7, 59, 56)));
    QVERIFY2(again.waitForExit(), qPrintable(again.transcript()));
    QVERIFY2(again.exitedNormally(), qPrintable(again.transcript()));
    QCOMPARE(again.informs() + again.errors(), QStringList());

    const QByteArray after = bytesOf(journalFile(run));
    QVERIFY2(after.startsWith(before), after.constData());
    verifyFileForm(after);
    const QList<QStringList> rows = rowsOf(after);
    QCOMPARE(column(rows, Journal::Due), QStringList({ "07:52", "07:54", "08:00" }));
    QCOMPARE(column(rows, Journal::Result), QStringList(3, QStringLiteral("已播放")));
}

void TestJournalDay::journalCannotBeWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("today's file holds binary junk") << "junk";
    QTest::newRow("a folder named like today's file") << "folder";
    // Unwritable for root as well: a file where the journal's folder should be.
    QTest::newRow("a file named like the journal's folder") << "file";
}

// The program finds the journal spoiled at start-up; 07:52 falls due.
void TestJournalDay::journalCannotBeWritten()
{
    QFETCH(QString, kind);
    ProgramRun run;
    const QString folder = run.path(QStringLiteral("播放记录"));
    const QString file = journalFile(run);
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919 + 13) % 256);
    QString kept; // a file whose bytes must stay as they are
    if (kind == QLatin1String("junk")) {
        QVERIFY(QDir().mkpath(folder));
        kept = file;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
        kept = QDir(file).filePath(QStringLiteral("note.txt"));
    } else {
        kept = folder;
    }
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::WriteOnly));
    keptFile.write(junk);
    keptFile.close();

    run.addSlot(ChineseExam);
    run.setSeconds(8);
    MonitorRecording recording;
    QVERIFY(recording.start());
    const QTime bell(7, 52);
    QVERIFY(run.start(bell.addSecs(-4)));
    const QStringList journaled = run.waitForLine(QStringLiteral("journaled"), 40000);
    QCOMPARE(journaled.value(1), QStringLiteral("07:52 语文 领取试卷 已播放"));
    run.command("journal");
    QVERIFY2(run.waitForExit(), qPrintable(run.transcript()));
    QTest::qWait(300);
    const PcmSound heard = recording.stop();
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    qInfo("said: %s / window: %s", qPrintable(run.errors().join(QLatin1Char('|'))),
        qPrintable(run.journalMessages().join(QLatin1Char('|'))));

    // Nothing that was there is lost, and the run went on.
    QVERIFY(bytesOf(kept).startsWith(junk));
    QCOMPARE(run.informs(), QStringList());
    Hearing::verifyHeard(run, recording, heard, m_references, { "ringing.wav", "c01.wav" }, bell);
    QCOMPARE(run.journalMessages().size(), 1);
    const QString window = run.journalMessages().first();
    if (kind == QLatin1String("junk")) {
        // The line goes after the junk, on a line of its own; the window shows it and names what it cannot
        // read.
        QCOMPARE(run.errors(), QStringList());
        const QByteArray after = bytesOf(file);
        QVERIFY(after.endsWith("\r\n"));
        QCOMPARE(after.mid(junk.size(), 2), QByteArray("\r\n"));
        const QList<QStringList> rows = rowsOf(after.mid(junk.size() + 2));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(Journal::Result), QStringLiteral("已播放"));
        QVERIFY2(window.contains(QDir::toNativeSeparators(file)), qPrintable(window));
    } else {
        // One message naming what cannot be written; the window still shows the line.
        QCOMPARE(run.errors().size(), 1);
        QVERIFY2(run.errors().first().contains(
                     QDir::toNativeSeparators(kind == QLatin1String("file") ? folder : file)),
            qPrintable(run.errors().first()));
        QVERIFY2(window.contains(QStringLiteral("有1条记录没能写入")), qPrintable(window));
        QCOMPARE(bytesOf(kept), junk);
    }
}

QTEST_GUILESS_MAIN(TestJournalDay)
#include "tst_journalday.moc"
