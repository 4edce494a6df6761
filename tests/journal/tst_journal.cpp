/*
 * Tests Journal, which keeps one CSV file per day in a folder, starting with a UTF-8 mark and a
 * header line, and appends one line for each AnnouncementRecord. The static helpers fields,
 * formatLine and parse turn a record into fields, fields into a line, and text back into rows with
 * an error text; read gives a day's rows together with a message. The tests cover quoting, parse
 * errors, appending after a restart, removed and damaged files, write faults, and a writer process
 * killed while it appends.
 */
#include "Records.h"
#include "journal/Journal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The UTF-8 mark a new day file starts with.
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");
// The header line in UTF-8 with CR LF, eleven column names; every record line has as many fields.
const QByteArray HeaderLine
    = QStringLiteral("日期,计划时间,场次,科目,指令,指令内容,提示音,语音,开始,结束,结果\r\n").toUtf8();
// The day of every record made by journalRecord, so all of a test's lines go to one file.
const QDate Day(2026, 6, 8);

// A file that cannot be opened reads as empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check returns only from this helper; the test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes one record adds to the file, used to build expected contents.
QByteArray line(const AnnouncementRecord& record)
{
    return Journal::formatLine(Journal::fields(record));
}

QList<QStringList> fieldsOf(const QList<AnnouncementRecord>& records)
{
    QList<QStringList> rows;
    for (const AnnouncementRecord& record : records)
        rows << Journal::fields(record);
    return rows;
}

QList<AnnouncementRecord> writerRecords(int count)
{
    QList<AnnouncementRecord> records;
    for (int n = 1; n <= count; ++n)
        records << writerRecord(n);
    return records;
}

} // namespace

// Lets AnnouncementRecord serve as a QTest data column.
Q_DECLARE_METATYPE(AnnouncementRecord)

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void recordLine_data();
    void recordLine();
    void parse_data();
    void parse();

    void appendsAcrossRestarts();
    void fileRemovedBetweenAppendsIsMadeAnew();
    void cutLastLineKeepsBothLines_data();
    void cutLastLineKeepsBothLines();
    void invalidFileIsNeverRewritten_data();
    void invalidFileIsNeverRewritten();
    void unwritableJournalReportsOnceAndKeepsRecords_data();
    void unwritableJournalReportsOnceAndKeepsRecords();
    void killedWriterLeavesEveryWholeLine();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A subfolder not yet made, so the first append must create it.
    m_folder = m_dir->filePath(QStringLiteral("播放记录"));
}

void TestJournal::recordLine_data()
{
    QTest::addColumn<AnnouncementRecord>("record");
    QTest::addColumn<QString>("expected");

    // Due minute 480 is 08:00; the record starts 12 ms after it and ends 8250 ms later, at
    // 08:00:08.262.
    QTest::newRow("heard") << journalRecord(8 * 60, QStringLiteral("考试开始"))
                           << QStringLiteral("2026-06-08,08:00,1,语文,2,考试开始,提示音1.wav,文字转语音,"
                                             "08:00:00.012,08:00:08.262,已播放\r\n");
    // Trailing blanks are dropped, inner quotes are doubled, and fields with commas are quoted;
    // the cleared cue gives an empty field.
    auto withQuotes
        = journalRecord(9 * 60 + 5, QStringLiteral("请\"停笔\"，交卷,离场  \t\n"), PlayOutcome::Cut);
    withQuotes.cue.clear();
    withQuotes.voice = QStringLiteral("第2条, 男声.wav");
    QTest::newRow("commas, quotes, trailing blanks")
        << withQuotes
        << QStringLiteral("2026-06-08,09:05,1,语文,2,\"请\"\"停笔\"\"，交卷,离场\",,\"第2条, 男声.wav\","
                          "09:05:00.012,09:05:08.262,被打断\r\n");
    // Line breaks inside the text are kept as they are, CR LF and lone LF, inside quotes.
    QTest::newRow("line breaks in the text")
        << journalRecord(10, QStringLiteral("第一行\r\n第二行\n第三行"))
        << QStringLiteral("2026-06-08,00:10,1,语文,2,\"第一行\r\n第二行\n第三行\",提示音1.wav,文字转语音,"
                          "00:10:00.012,00:10:08.262,已播放\r\n");
    // A record not heard has empty start and end fields; its result is the reason after a fixed
    // prefix, quoted for its comma.
    QTest::newRow("not heard: no times, reason with a comma")
        << journalRecord(23 * 60 + 59, QStringLiteral("考试结束"), PlayOutcome::NotHeard,
               QStringLiteral("音频服务无响应, 已重试"))
        << QStringLiteral("2026-06-08,23:59,1,语文,2,考试结束,提示音1.wav,文字转语音,,,"
                          "\"未能播出：音频服务无响应, 已重试\"\r\n");
    // Due 07:55 but started an hour later and ended 1 ms after; a replay's result field differs
    // from a plain play's, and a leading quote is doubled and quoted.
    auto replay = journalRecord(7 * 60 + 55, QStringLiteral("\"开头的引号"));
    replay.replay = true;
    replay.started = replay.started.addSecs(3600);
    replay.ended = replay.started.addMSecs(1);
    QTest::newRow("replay, quote first")
        << replay
        << QStringLiteral("2026-06-08,07:55,1,语文,2,\"\"\"开头的引号\",提示音1.wav,文字转语音,"
                          "08:55:00.012,08:55:00.013,重播\r\n");
}

// The line as the file holds it, and the same fields read back from it.
void TestJournal::recordLine()
{
    QFETCH(AnnouncementRecord, record);
    QFETCH(QString, expected);
    const QByteArray bytes = line(record);
    QCOMPARE(QString::fromUtf8(bytes), expected);
    // Parsing the line twice in a row shows each line ends cleanly, so the second row starts
    // fresh.
    const CsvTable table = Journal::parse(QString::fromUtf8(bytes + bytes));
    QCOMPARE(table.error, QString());
    QCOMPARE(table.rows, QList<QStringList>({ Journal::fields(record), Journal::fields(record) }));
    QCOMPARE(table.rows.first().size(), Journal::Header.size());
}

void TestJournal::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("error");

    using Rows = QList<QStringList>;
    // Trace: "a,b\n" is a row, "\r\n" a skipped blank, "c,d\r" a row, "e,\r\n" gives ["e", ""],
    // and ",f" without a break gives ["", "f"].
    QTest::newRow("LF, lone CR, blank lines, no break at the end")
        << QStringLiteral("a,b\n\r\nc,d\re,\r\n\r\n,f")
        << Rows { { "a", "b" }, { "c", "d" }, { "e", "" }, { "", "f" } } << QString();
    // Inside quotes CR LF and commas are kept and "" is one quote; a quoted empty field is empty.
    QTest::newRow("CR LF and commas inside quotes, empty quoted field")
        << QStringLiteral("\"a\r\nb\",\"\"\r\n\"x,\"\"y\"\"\",z\r\n")
        << Rows { { "a\r\nb", "" }, { "x,\"y\"", "z" } } << QString();
    QTest::newRow("unbalanced quote at the end")
        << QStringLiteral("a,b\r\nc,\"d\r\ne,f\r\n") << Rows { { "a", "b" }, { "e", "f" } }
        << QStringLiteral("第2行不是有效的CSV：引号不配对");
    QTest::newRow("text after a closing quote: read on after its line")
        << QStringLiteral("a,\"b\r\nc,\"d\",e\r\nf\r\n") << Rows { { "c", "d", "e" }, { "f" } }
        << QStringLiteral("第1行不是有效的CSV：引号不配对");
    // A quote inside an unquoted field makes the line invalid; the lines around it are kept.
    QTest::newRow("quote inside an unquoted field")
        << QStringLiteral("1\r\na\"b,c\r\n2\r\n") << Rows { { "1" }, { "2" } }
        << QStringLiteral("第2行不是有效的CSV：引号不配对");
    QTest::newRow("line numbers count breaks inside quotes")
        << QStringLiteral("\"1\n2\n3\"\r\n\"bad\"x\r\nok") << Rows { { "1\n2\n3" }, { "ok" } }
        << QStringLiteral("第4行不是有效的CSV：引号不配对");
    // Seven lines that are each invalid; the message lists the first five numbers and then the
    // total of seven.
    QString many;
    for (int n = 0; n < 7; ++n)
        many += QStringLiteral("\"\"\"x\r\n");
    QTest::newRow("many bad lines are summed up")
        << many << Rows {} << QStringLiteral("第1、2、3、4、5行等共7行不是有效的CSV：引号不配对");
}

void TestJournal::parse()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, error);
    const CsvTable table = Journal::parse(text);
    QCOMPARE(table.rows, rows);
    QCOMPARE(table.error, error);
}

// The first line makes the file with its mark and header; a later start of the program appends to the same
// file.
void TestJournal::appendsAcrossRestarts()
{
    // Three records a minute apart; the second needs quoting.
    const QList<AnnouncementRecord> records = { journalRecord(480, QStringLiteral("考试开始")),
        journalRecord(481, QStringLiteral("逗号,和\"引号\"")),
        journalRecord(482, QStringLiteral("考试结束")) };
    const QString path = m_folder + QStringLiteral("/2026-06-08.csv");
    {
        Journal journal(m_folder);
        QCOMPARE(journal.filePath(Day), path);
        QSignalSpy appended(&journal, &Journal::appended);
        journal.append(records[0]);
        journal.append(records[1]);
        QCOMPARE(appended.size(), 2);
        // appended fires once for each line, and the file holds the mark, the header and both
        // lines.
        QCOMPARE(readFile(path), Bom + HeaderLine + line(records[0]) + line(records[1]));
    }
    Journal restarted(m_folder);
    QSignalSpy failed(&restarted, &Journal::writeFailed);
    restarted.append(records[2]);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(readFile(path), Bom + HeaderLine + line(records[0]) + line(records[1]) + line(records[2]));
    // read gives all three records in order with no message, and the folder holds the single day
    // file.
    const JournalDay day = restarted.read(Day);
    QCOMPARE(day.rows, fieldsOf(records));
    QCOMPARE(day.message, QString());
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList { "2026-06-08.csv" });

    // A day with no file gives no rows and a message.
    const JournalDay otherDay = restarted.read(Day.addDays(1));
    QVERIFY(otherDay.rows.isEmpty());
    QCOMPARE(otherDay.message, QStringLiteral("这一天没有播放记录。"));
}

// A journal kept open would go on writing into the removed file; every line opens the file anew.
void TestJournal::fileRemovedBetweenAppendsIsMadeAnew()
{
    Journal journal(m_folder);
    const auto first = journalRecord(480, QStringLiteral("一"));
    const auto second = journalRecord(490, QStringLiteral("二"));
    journal.append(first);
    // The whole folder is removed; the next append makes the folder, mark and header again and
    // writes only the second line.
    QVERIFY(QDir(m_folder).removeRecursively());
    journal.append(second);
    QCOMPARE(readFile(journal.filePath(Day)), Bom + HeaderLine + line(second));
}

void TestJournal::cutLastLineKeepsBothLines_data()
{
    QTest::addColumn<QByteArray>("cut");
    QTest::addColumn<QString>("message");

    // Cuts of record 7's line: after the slot field's comma, inside the quoted text (the text
    // holds CR LF, and the cut keeps the LF and one more byte), between the final CR and LF, and
    // inside the header.
    const QByteArray whole = line(writerRecord(7));
    QTest::newRow("cut after a comma")
        << whole.left(whole.indexOf(",1,") + 3) << QStringLiteral("1行不是播放记录的格式");
    QTest::newRow("cut inside the quoted text")
        << whole.left(whole.indexOf('\n') + 2) << QStringLiteral("不是有效的CSV：引号不配对");
    QTest::newRow("cut between CR and LF") << whole.chopped(1) << QString();
    QTest::newRow("header cut") << Bom + HeaderLine.left(20) << QStringLiteral("1行不是播放记录的格式");
}

void TestJournal::cutLastLineKeepsBothLines()
{
    QFETCH(QByteArray, cut);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(m_folder));
    const bool headerCut = cut.startsWith(Bom);
    // A cut header is the whole file; otherwise the file holds record 6 whole and then the cut
    // line.
    const QByteArray before = headerCut ? cut : Bom + HeaderLine + line(writerRecord(6)) + cut;
    Journal journal(m_folder);
    writeFile(journal.filePath(Day), before);

    journal.append(writerRecord(8));
    const QByteArray after = readFile(journal.filePath(Day));
    // A CR LF always goes before the new line, even after a lone CR, so a cut line is never joined
    // to the next one.
    QCOMPARE(after, before + "\r\n" + line(writerRecord(8)));

    const JournalDay day = journal.read(Day);
    QList<QStringList> expected;
    // Record 7 is listed only when its cut leaves no message, the CR cut; an empty message is
    // contained in any text.
    if (!headerCut)
        expected << Journal::fields(writerRecord(6));
    if (message.isEmpty())
        expected << Journal::fields(writerRecord(7));
    expected << Journal::fields(writerRecord(8));
    QCOMPARE(day.rows, expected);
    QVERIFY2(day.message.contains(message), qPrintable(day.message));
}

void TestJournal::invalidFileIsNeverRewritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("readable"); // whole journal lines in the content

    QByteArray junk;
    // 4096 bytes from a fixed formula, so each run writes the same bytes.
    for (int n = 0; n < 4096; ++n)
        junk += char((n * 131 + 7) % 256);
    QTest::newRow("binary junk") << junk << 0;
    QTest::newRow("binary junk after a good line") << Bom + HeaderLine + line(writerRecord(1)) + junk << 1;
    QTest::newRow("unbalanced quote, ends with a break") << Bom + HeaderLine + line(writerRecord(1))
            + "2026-06-08,\"08:00,1\r\n" << 1;
    QTest::newRow("another table, GBK, no header")
        << QByteArrayLiteral("\xD3\xEF\xCE\xC4,1,2\r\n\xCA\xFD\xD1\xA7,3,4\r\n") << 0;
    // Header without the mark: the header is not recognised, and this row's message is not
    // checked.
    QTest::newRow("header only, no mark") << HeaderLine << 0;
}

// Whatever the file holds stays as it is; the line goes after it and reads back with whatever else can be
// read.
void TestJournal::invalidFileIsNeverRewritten()
{
    QFETCH(QByteArray, content);
    QFETCH(int, readable);
    QVERIFY(QDir().mkpath(m_folder));
    Journal journal(m_folder);
    const QString path = journal.filePath(Day);
    writeFile(path, content);
    QSignalSpy failed(&journal, &Journal::writeFailed);

    // The append leaves the content untouched, adds its line after it and reports no failure.
    journal.append(writerRecord(2));
    QCOMPARE(failed.size(), 0);
    const QByteArray after = readFile(path);
    QVERIFY(after.startsWith(content));
    QVERIFY(after.endsWith(line(writerRecord(2))));

    const JournalDay day = journal.read(Day);
    // The readable lines plus the new one; the message begins by naming the file.
    QCOMPARE(day.rows.size(), readable + 1);
    if (readable > 0)
        QCOMPARE(day.rows.first(), Journal::fields(writerRecord(1)));
    QCOMPARE(day.rows.last(), Journal::fields(writerRecord(2)));
    if (content != HeaderLine) {
        QVERIFY2(day.message.startsWith(QStringLiteral("播放记录文件 %1 中有无法读取的内容").arg(path)),
            qPrintable(day.message));
    }
}

void TestJournal::unwritableJournalReportsOnceAndKeepsRecords_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("a folder named like the day's file")
        << "dayIsFolder" << QStringLiteral("播放记录无法写入：%1/2026-06-08.csv 是一个文件夹，不是文件。");
    QTest::newRow("a file where the folder should be")
        << "folderIsFile" << QStringLiteral("播放记录文件夹无法建立：%1。");
    QTest::newRow("a folder under a file")
        << "parentIsFile" << QStringLiteral("播放记录文件夹无法建立：%1。");
    QTest::newRow("a read-only folder")
        << "readOnly" << QStringLiteral("播放记录无法写入：%1/2026-06-08.csv。");
}

// One message while the fault lasts, the records still listed; once it is gone the next line is written
// again.
void TestJournal::unwritableJournalReportsOnceAndKeepsRecords()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QString folder = m_folder;
    QString blocker; // what to remove to end the fault
    // Each fault is made on purpose, and blocker is what the test removes later to end it.
    if (fault == "dayIsFolder") {
        blocker = folder + QStringLiteral("/2026-06-08.csv");
        QVERIFY(QDir().mkpath(blocker));
    } else if (fault == "folderIsFile") {
        blocker = folder;
        writeFile(folder, "not a folder");
    } else if (fault == "parentIsFile") {
        blocker = m_dir->filePath(QStringLiteral("程序"));
        writeFile(blocker, "not a folder");
        folder = blocker + QStringLiteral("/播放记录");
    } else {
        // Read-only permissions do not stop root, so that row is skipped when the effective user
        // is 0.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders; the rows above fail for root too");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The message shows the folder with native separators.
    message = message.arg(QDir::toNativeSeparators(folder));

    Journal journal(folder);
    QSignalSpy failed(&journal, &Journal::writeFailed);
    QSignalSpy appended(&journal, &Journal::appended);
    const QList<AnnouncementRecord> records = { journalRecord(480, QStringLiteral("一")),
        journalRecord(481, QStringLiteral("二"), PlayOutcome::NotHeard, QStringLiteral("没有声音设备")),
        journalRecord(482, QStringLiteral("三")) };
    // Both appends emit appended though neither is written, and only the first reports the fault.
    journal.append(records[0]);
    journal.append(records[1]);
    QCOMPARE(appended.size(), 2);
    QCOMPARE(failed.size(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.startsWith(message), qPrintable(text));
    // The message also ends with a fixed sentence about the unwritten records.
    QVERIFY(text.endsWith(QStringLiteral("广播照常进行，没能写入的记录只在“播放记录”窗口中显示。")));

    JournalDay day = journal.read(Day);
    // read still lists the two unwritten records, and the message counts them.
    QCOMPARE(day.rows, fieldsOf(records.first(2)));
    QVERIFY2(day.message.contains(QStringLiteral("有2条记录没能写入")), qPrintable(day.message));

    if (fault == "readOnly")
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    else
        QVERIFY(QFileInfo(blocker).isDir() ? QDir(blocker).removeRecursively() : QFile::remove(blocker));
    // With the fault gone, the next line is written to a new file with mark and header, and no new
    // failure is reported.
    journal.append(records[2]);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(readFile(journal.filePath(Day)), Bom + HeaderLine + line(records[2]));
    day = journal.read(Day);
    // Rows from the file come first, and the records that could not be written follow.
    QCOMPARE(day.rows,
        QList<QStringList>(
            { Journal::fields(records[2]), Journal::fields(records[0]), Journal::fields(records[1]) }));
}

// kill -9 while lines are being appended: every line before the cut one is whole, and the next start appends.
void TestJournal::killedWriterLeavesEveryWholeLine()
{
    QProcess writer;
    // Starts the writer program on the folder; it prints each number after its line is appended.
    writer.start(QStringLiteral(LZ_JOURNAL_WRITER), { m_folder });
    QVERIFY(writer.waitForStarted());
    int reported = 0;
    QDeadlineTimer deadline(60000);
    // Reads reports until one reaches 200 or 60 s pass; reported keeps the last number read.
    while (reported < 200 && !deadline.hasExpired()) {
        writer.waitForReadyRead(1000);
        while (writer.canReadLine())
            reported = writer.readLine().trimmed().toInt();
    }
    QVERIFY(reported >= 200);
    // Killed at once, so it exits as a crash, maybe in the middle of a line.
    writer.kill();
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    const QString path = m_folder + QStringLiteral("/2026-06-08.csv");
    const QByteArray before = readFile(path);
    QVERIFY(before.startsWith(Bom + HeaderLine));
    QByteArray expected = Bom + HeaderLine;
    int whole = 0;
    // Counts how many whole lines fit in the file, adding line n + 1 while it still fits in the
    // file's size.
    while (expected.size() + line(writerRecord(whole + 1)).size() <= before.size()) {
        expected += line(writerRecord(whole + 1));
        ++whole;
    }
    // Every reported line must be whole, so the count is at least the last report.
    QVERIFY2(whole >= reported,
        qPrintable(QStringLiteral("%1 whole lines, %2 reported").arg(whole).arg(reported)));
    QCOMPARE(before.left(expected.size()), expected);
    // The rest of the file is a prefix of the next line, so only the line being written can be
    // cut.
    QCOMPARE(
        before.sliced(expected.size()), line(writerRecord(whole + 1)).left(before.size() - expected.size()));

    // A new journal appends after the cut line and reports no failure.
    Journal restarted(m_folder);
    QSignalSpy failed(&restarted, &Journal::writeFailed);
    const auto next = journalRecord(600, QStringLiteral("重新启动后"));
    restarted.append(next);
    QCOMPARE(failed.size(), 0);
    const QByteArray after = readFile(path);
    QVERIFY(after.startsWith(before));
    QVERIFY(after.endsWith(line(next)));
    const JournalDay day = restarted.read(Day);
    // The whole lines read back as the writer's records in order, and the new record is last.
    QCOMPARE(day.rows.first(whole), fieldsOf(writerRecords(whole)));
    QCOMPARE(day.rows.last(), Journal::fields(next));
    // The cut line is listed too if it was cut after its last comma.
    QVERIFY(day.rows.size() == whole + 1 || day.rows.size() == whole + 2);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
