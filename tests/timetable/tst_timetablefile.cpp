/*
 * Tests `TimetableFile`, which writes the slots of a timetable to an INI file with one `examN`
 * section per slot in use and reads such sections back. `read` yields, for each slot, either
 * nothing or the texts found in the file; `merged` puts those over the current slots;
 * `withTwoDigitZeroMinutes` then turns a lone "0" minute into "00", and `importInto` chains the
 * three as the panel does. Writing keeps the file's encoding, other content and sections of slots
 * not in use, and throws `ProgramError` without creating a file on text that is no number. Slots
 * are compared through `describe`, which renders them as bracketed text.
 */
#include "platform/IniFile.h"
#include "platform/ProgramError.h"
#include "timetable/TimetableFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TextEncoding)

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds a slot's four texts from UTF-8 literals in the order subject, hour, minute, duration.
SlotTexts slot(const char* subject, const char* hour, const char* minute, const char* duration)
{
    return { QString::fromUtf8(subject), QString::fromUtf8(hour), QString::fromUtf8(minute),
        QString::fromUtf8(duration) };
}

// The texts of a slot nobody has filled in: empty except for the "00" minute, which
// `SlotRules::inUse` treats as not in use.
const SlotTexts Unused = slot("", "", "00", "");

QString describe(const SlotTexts& s)
{
    // Each slot becomes "[subject|hour|minute|duration]", so a failed `QCOMPARE` prints both sides
    // as readable text.
    return QStringLiteral("[%1|%2|%3|%4]").arg(s.subject, s.hour, s.minute, s.duration);
}

QString describe(const TimetableTexts& texts)
{
    QString out;
    for (const SlotTexts& s : texts)
        out += describe(s);
    return out;
}

QString describe(const TimetableFile::ImportedSlots& imported)
{
    QString out;
    for (const auto& s : imported)
        out += s ? describe(*s) : QStringLiteral("-");
    return out;
}

// What the panel does at an import press.
TimetableTexts importInto(const TimetableTexts& texts, const QString& path)
{
    // Both helpers work on values, so the window given is never changed; only the returned copy
    // differs.
    return TimetableFile::withTwoDigitZeroMinutes(TimetableFile::merged(texts, TimetableFile::read(path)));
}

} // namespace

class TestTimetableFile : public QObject
{
    Q_OBJECT

private slots:
    void withIniExtension_data();
    void withIniExtension();
    void exportWritesSlotsInUseOnly();
    void reExportKeepsSectionsOfSlotsOutOfUse();
    void numbersRoundTrip_data();
    void numbersRoundTrip();
    void nothingInUseCreatesNoFile();
    void textThatIsNoNumberWritesNothing();
    void readValues_data();
    void readValues();
    void foreignEncodingsAreKept_data();
    void foreignEncodingsAreKept();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void largeFile();
    void writeFailureNamesFile_data();
    void writeFailureNamesFile();
    void zeroMinutesAfterImport();
};

// ".ini" is added only when the file name itself has no suffix: a dot in a folder name does not
// count, while a trailing dot or a leading dot does, so those names are kept as given.
void TestTimetableFile::withIniExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no extension") << "/data/day1"
                                  << "/data/day1.ini";
    QTest::newRow("ini") << "/data/exam.ini"
                         << "/data/exam.ini";
    QTest::newRow("other extension kept") << "/data/day1.txt"
                                          << "/data/day1.txt";
    QTest::newRow("dot in folder only") << "/data/v1.2/day1"
                                        << "/data/v1.2/day1.ini";
    QTest::newRow("trailing dot") << "/data/day1."
                                  << "/data/day1.";
    QTest::newRow("hidden name") << "/data/.day1"
                                 << "/data/.day1";
    QTest::newRow("relative") << "day1"
                              << "day1.ini";
}

void TestTimetableFile::withIniExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QCOMPARE(TimetableFile::withIniExtension(name), expected);
}

void TestTimetableFile::exportWritesSlotsInUseOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    // Only slots 1 and 3 are in use, so only sections `exam1` and `exam3` may appear; section
    // numbers follow slot positions, counted from 1.
    const TimetableTexts exported = { slot("语文", "08", "00", "150"), Unused,
        slot("数学", "14", "30", "120"), Unused, Unused, Unused };
    TimetableFile::write(path, exported);

    // A new file is GBK; sections and keys in slot and key order (blank lines are IniFile's business).
    const DecodedText decoded = TextFile::decode(readBytes(path));
    QCOMPARE(int(decoded.encoding), int(TextEncoding::Gbk));
    // Lines holding only whitespace are filtered out, so the check covers order and content
    // without depending on blank lines; numbers are written as the integers read, so "08" becomes
    // 8 and "00" becomes 0.
    QCOMPARE(TextFile::splitLines(decoded.text).filter(QRegularExpression("\\S")),
        (QStringList { "[exam1]", "examname=语文", "hour=8", "minute=0", "duration=150", "[exam3]",
            "examname=数学", "hour=14", "minute=30", "duration=120" }));
    const IniFile ini(path);
    // `IniFile` must see exactly the two written sections among all slot numbers.
    for (int k = 1; k <= SlotCount; ++k)
        QCOMPARE(ini.sectionExists(QStringLiteral("exam%1").arg(k)), k == 1 || k == 3);

    // Slots 2, 4, 5 and 6 of the window keep what they hold.
    const TimetableTexts window = { Unused, slot("英语", "9", "00", "90"), Unused,
        slot("物理", "10", "05", "60"), slot("化学", "11", "10", "45"), slot("", "16", "00", "30") };
    const TimetableTexts after = importInto(window, path);
    // After import, slots found in the file take its values, with hour 8 as written and minute
    // "00" restored from 0, while the other four keep the window's texts.
    const TimetableTexts expected = { slot("语文", "8", "00", "150"), window[1],
        slot("数学", "14", "30", "120"), window[3], window[4], window[5] };
    QCOMPARE(describe(after), describe(expected));
}

void TestTimetableFile::reExportKeepsSectionsOfSlotsOutOfUse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    TimetableTexts texts
        = { slot("语文", "8", "00", "150"), Unused, slot("数学", "14", "30", "120"), Unused, Unused, Unused };
    TimetableFile::write(path, texts);
    // The second write changes slot 1's subject and takes slot 3 out of use; the file must be
    // updated rather than replaced.
    texts[0].subject = QStringLiteral("英语");
    texts[2] = Unused;
    TimetableFile::write(path, texts);

    const TimetableTexts after = importInto({ Unused, Unused, Unused, Unused, Unused, Unused }, path);
    QCOMPARE(describe(after[0]), describe(slot("英语", "8", "00", "150")));
    // The `exam3` section from the first write survives, because writing touches only sections of
    // slots in use.
    QCOMPARE(describe(after[2]), describe(slot("数学", "14", "30", "120")));
}

void TestTimetableFile::numbersRoundTrip_data()
{
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("writtenMinute");
    QTest::addColumn<QString>("hourBack");
    QTest::addColumn<QString>("minuteBack");
    QTest::addColumn<QString>("durationBack");

    // Each row gives the texts typed, the minute as written to the file, and the texts after
    // importing it back; only a minute of 0 returns as "00".
    QTest::newRow("00 -> 0 -> 00") << "8"
                                   << "00"
                                   << "120"
                                   << "0"
                                   << "8"
                                   << "00"
                                   << "120";
    QTest::newRow("05 -> 5") << "8"
                             << "05"
                             << "120"
                             << "5"
                             << "8"
                             << "5"
                             << "120";
    QTest::newRow("08 -> 8") << "08"
                             << "30"
                             << "60"
                             << "30"
                             << "8"
                             << "30"
                             << "60";
    QTest::newRow("zero duration") << "0"
                                   << "0"
                                   << "0"
                                   << "0"
                                   << "0"
                                   << "00"
                                   << "0";
    // A leading blank, a plus sign and a leading zero are dropped by being read as integers: " 9"
    // is written as 9, "+5" as 5, "090" as 90.
    QTest::newRow("leading blank and sign") << " 9"
                                            << "+5"
                                            << "090"
                                            << "5"
                                            << "9"
                                            << "5"
                                            << "90";
    QTest::newRow("hour 24") << "24"
                             << "59"
                             << "200"
                             << "59"
                             << "24"
                             << "59"
                             << "200";
}

void TestTimetableFile::numbersRoundTrip()
{
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, duration);
    QFETCH(QString, writtenMinute);
    QFETCH(QString, hourBack);
    QFETCH(QString, minuteBack);
    QFETCH(QString, durationBack);

    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    TimetableTexts texts = { Unused, Unused, Unused, Unused, Unused, Unused };
    texts[4] = { QStringLiteral("历史"), hour, minute, duration };
    TimetableFile::write(path, texts);
    // The written line must end in CRLF, matching the line breaks of a new file.
    QVERIFY(readBytes(path).contains("minute=" + writtenMinute.toLatin1() + "\r\n"));

    const TimetableTexts after = importInto({ Unused, Unused, Unused, Unused, Unused, Unused }, path);
    QCOMPARE(describe(after[4]),
        describe(SlotTexts { QStringLiteral("历史"), hourBack, minuteBack, durationBack }));
}

void TestTimetableFile::nothingInUseCreatesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    // The only slot with a subject has an empty minute, so it is not in use and `write` creates no
    // file at all.
    TimetableFile::write(path, { slot("语文", "8", "", "120"), Unused, Unused, Unused, Unused, Unused });
    QVERIFY(!QFile::exists(path));
}

void TestTimetableFile::textThatIsNoNumberWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    const TimetableTexts texts = { slot("语文", "8", "00", "120"), slot("数学", "abc", "00", "120"), Unused,
        Unused, Unused, Unused };
    // Slot 1 is valid but slot 2's hour is not a number; `write` must throw before writing
    // anything, so no file exists afterwards.
    try {
        TimetableFile::write(path, texts);
        QFAIL("no error");
    } catch (const ProgramError& e) {
        QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    QVERIFY(!QFile::exists(path));
}

void TestTimetableFile::readValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("imported");

    // A section with any key yields a slot; missing keys read as 0, and a missing `examname` gives
    // the default subject name of that slot number, as the expected strings show.
    QTest::newRow("only examname") << QByteArray("[exam2]\r\nexamname=Math\r\n") << "-[Math|0|0|0]----";
    // An `examname` that is present but empty is kept empty rather than replaced by the default.
    QTest::newRow("empty examname kept")
        << QByteArray("[exam1]\r\nexamname=\r\nhour=8\r\nminute=0\r\nduration=90\r\n") << "[|8|0|90]-----";
    QTest::newRow("missing examname") << QByteArray("[exam3]\r\nhour=8\r\n") << "--[科目三|8|0|0]---";
    QTest::newRow("every default") << QByteArray("[exam6]\r\nother=1\r\n") << "-----[科目六|0|0|0]";
    // A header with no keys under it yields no slot, so only `exam2` is found here.
    QTest::newRow("empty section") << QByteArray("[exam1]\r\n[exam2]\r\nhour=7\r\n") << "-[科目二|7|0|0]----";
    // An hour that cannot be read becomes 0 without affecting the other keys of the section.
    QTest::newRow("hour abc") << QByteArray("[exam1]\r\nhour=abc\r\nminute=30\r\n") << "[科目一|0|30|0]-----";
    // Unlike `SlotRules::readInteger`, file values may be hexadecimal with a 0x prefix: 0x0A reads
    // as 10.
    QTest::newRow("hexadecimal") << QByteArray("[exam1]\r\nhour=0x0A\r\n") << "[科目一|10|0|0]-----";
    // Blanks around names and values are trimmed, tabs included, and single or double quotes
    // around a value are removed together with blanks inside them.
    QTest::newRow("quotes and blanks") << QByteArray(
        "[exam1]\r\n  examname =  \"Math\"  \r\nhour = '9' \r\nminute=\t15\t\r\nduration=\" 60\"\r\n")
                                       << "[Math|9|15|60]-----";
    // Values are taken as they are written, with no range check, so an hour of 30 and a duration
    // of -5 come through.
    QTest::newRow("out of range taken as is")
        << QByteArray("[exam1]\r\nhour=30\r\nminute=99\r\nduration=-5\r\n") << "[科目一|30|99|-5]-----";
    QTest::newRow("names in any case") << QByteArray("[EXAM4]\r\nHOUR=7\r\n") << "---[科目四|7|0|0]--";
    // Sections other than `exam1` to `exam6`, such as `info` and `exam7`, are ignored.
    QTest::newRow("other sections") << QByteArray("[info]\r\nhour=7\r\n[exam7]\r\nhour=8\r\n") << "------";
    QTest::newRow("empty file") << QByteArray() << "------";
}

void TestTimetableFile::readValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, imported);

    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    writeBytes(path, content);
    QCOMPARE(describe(TimetableFile::read(path)), imported);
    // Reading must leave the file's bytes unchanged.
    QCOMPARE(readBytes(path), content);
}

void TestTimetableFile::foreignEncodingsAreKept_data()
{
    QTest::addColumn<TextEncoding>("encoding");

    QTest::newRow("gbk") << TextEncoding::Gbk;
    QTest::newRow("utf-16le") << TextEncoding::Utf16LE;
    QTest::newRow("utf-8 bom") << TextEncoding::Utf8Bom;
}

void TestTimetableFile::foreignEncodingsAreKept()
{
    QFETCH(TextEncoding, encoding);

    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    // As a Windows machine writes it.
    writeBytes(path,
        TextFile::encode(
            QStringLiteral(
                "; 期末考试\r\n[exam1]\r\nexamname=语文\r\nhour=8\r\nminute=0\r\nduration=150\r\n"),
            encoding));
    QCOMPARE(describe(TimetableFile::read(path)), "[语文|8|0|150]-----");

    // Only slot 2 is in use, so this write adds `exam2` while the comment line and `exam1` from
    // the existing file must remain.
    TimetableFile::write(path, { Unused, slot("数学", "10", "30", "120"), Unused, Unused, Unused, Unused });
    const DecodedText decoded = TextFile::decode(readBytes(path));
    // The file is rewritten in the encoding it was found in, not in the GBK used for new files.
    QCOMPARE(int(decoded.encoding), int(encoding));
    QVERIFY(decoded.text.startsWith(QStringLiteral("; 期末考试\r\n[exam1]\r\nexamname=语文\r\n")));
    QCOMPARE(describe(TimetableFile::read(path)), "[语文|8|0|150][数学|10|30|120]----");
}

void TestTimetableFile::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content");

    // A fixed seed makes the noise the same on every run, so a failure can be reproduced.
    QByteArray random(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20260607);
    for (char& c : random)
        c = char(generator.bounded(256));
    // A chance "[exam" in the noise would be a section; keep the noise free of brackets.
    random.replace('[', 'x');
    QTest::newRow("random bytes") << random;
    // The same noise after a UTF-16LE mark is decoded as UTF-16, testing a second decoding path.
    QTest::newRow("random bytes behind a utf-16 mark") << QByteArray("\xFF\xFE") + random;
    QTest::newRow("nul bytes") << QByteArray(1000, '\0');
    QTest::newRow("unclosed header") << QByteArray("[exam1\r\n");
    QTest::newRow("no header") << QByteArray("examname=语文\r\nhour=8\r\n");
}

void TestTimetableFile::badFilesChangeNothing()
{
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    writeBytes(path, content);
    const TimetableTexts window
        = { slot("语文", "8", "00", "150"), Unused, Unused, Unused, Unused, slot("", "16", "0", "30") };
    const TimetableTexts after = importInto(window, path);
    TimetableTexts expected = window;
    // Nothing in these files is imported, so the window comes back unchanged apart from slot 6's
    // minute "0", which the import step turns into "00".
    expected[5].minute = QStringLiteral("00");
    QCOMPARE(describe(after), describe(expected));
    QCOMPARE(readBytes(path), content);
}

void TestTimetableFile::largeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exam.ini");
    QByteArray content;
    // The loop stops at the first line that reaches 10 MiB, so reserving a little over that size
    // avoids regrowing the array while it is built.
    content.reserve(10 * 1024 * 1024 + 100);
    while (content.size() < 10 * 1024 * 1024)
        content += "note=a long line of filler text that is not part of any exam section\r\n";
    content += "[exam4]\r\nexamname=big\r\nhour=9\r\n";
    writeBytes(path, content);

    QElapsedTimer timer;
    timer.start();
    // The section sits after all the filler, so it is found only if the whole file is read; the
    // time is logged, not checked.
    QCOMPARE(describe(TimetableFile::read(path)), "---[big|9|0|0]--");
    qInfo("import of a 10 MB file took %lld ms", timer.elapsed());
    QCOMPARE(readBytes(path).size(), content.size());
}

void TestTimetableFile::writeFailureNamesFile_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("name of a folder") << "folder";
    QTest::newRow("folder missing") << "missing";
}

void TestTimetableFile::writeFailureNamesFile()
{
    QFETCH(QString, setup);

    QTemporaryDir root;
    QString path = root.filePath("exam.ini");
    if (setup == "readonly")
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner));
    else if (setup == "folder")
        QVERIFY(QDir(root.path()).mkdir("exam.ini"));
    else
        path = root.filePath("gone/exam.ini");

    try {
        TimetableFile::write(
            path, { slot("语文", "8", "00", "150"), Unused, Unused, Unused, Unused, Unused });
        QFAIL("no error");
    } catch (const ProgramError& e) {
        // Unlike the subject file's error, this message names the path exactly as passed, without
        // converting separators.
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With permissions restored, the folder must hold no files at all, so a failed write leaves no
    // partial or temporary file.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestTimetableFile::zeroMinutesAfterImport()
{
    // Only a minute that is exactly "0" is changed, and whether the slot is in use does not
    // matter: slot 2 has empty hour and duration.
    const TimetableTexts texts = { slot("", "8", "0", "90"), slot("", "", "0", ""), slot("", "8", "00", "90"),
        slot("", "8", " 0", "90"), slot("", "8", "5", "90"), slot("", "8", "", "90") };
    const TimetableTexts after = TimetableFile::withTwoDigitZeroMinutes(texts);
    QStringList minutes;
    for (const SlotTexts& s : after)
        minutes << s.minute;
    // "00", " 0", "5" and the empty minute are left as they are.
    QCOMPARE(minutes, (QStringList { "00", "00", "00", " 0", "5", "" }));
}

// Creates a `QCoreApplication`-based `main` for the test class; the `.moc` include is needed
// because the `Q_OBJECT` class is declared in this `.cpp` file.
QTEST_GUILESS_MAIN(TestTimetableFile)
#include "tst_timetablefile.moc"
