/*
 * Tests `SubjectFile`, the list of known subjects kept as `subject.txt` in a folder. The pure
 * helpers `holds` and `merged` are tested on lists; `load` and `store` are tested against real
 * files in a `QTemporaryDir`. Loading must detect the text encoding and split lines on any break.
 * Storing must merge with what the file holds at that moment, keep the file's encoding with CRLF
 * breaks, and leave the file untouched when writing is impossible. Two local helpers read and
 * write raw bytes so that files can be compared byte for byte.
 */
#include "platform/ProgramError.h"
#include "timetable/SubjectFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one in byte checks.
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

} // namespace

class TestSubjectFile : public QObject
{
    Q_OBJECT

private slots:
    void holds_data();
    void holds();
    void merged_data();
    void merged();
    void loadMissingFile();
    void loadLines_data();
    void loadLines();
    void storeKeepsEncoding_data();
    void storeKeepsEncoding();
    void storeNewFileIsGbkWithCrLf();
    void storeKeepsSubjectsLearnedElsewhere();
    void storeFailureLeavesFile_data();
    void storeFailureLeavesFile();
    void unreadableFileIsNotOverwritten();
};

void TestSubjectFile::holds_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("holds");

    // `holds` compares whole strings without regard to case; "Mat" and "Maths" show that prefixes
    // and extensions do not match.
    const QStringList list { "Math", "语文" };
    QTest::newRow("same") << list << "Math" << true;
    QTest::newRow("other case") << list << "math" << true;
    QTest::newRow("upper case") << list << "MATH" << true;
    QTest::newRow("chinese") << list << "语文" << true;
    QTest::newRow("prefix only") << list << "Mat" << false;
    QTest::newRow("longer") << list << "Maths" << false;
    // An empty subject matches only an entry that is itself empty, and a blank is not treated as
    // empty.
    QTest::newRow("empty without empty entry") << list << "" << false;
    QTest::newRow("empty with empty entry") << (list + QStringList { "" }) << "" << true;
    QTest::newRow("blank is not empty") << (list + QStringList { "" }) << " " << false;
}

void TestSubjectFile::holds()
{
    QFETCH(QStringList, list);
    QFETCH(QString, subject);
    QFETCH(bool, holds);

    QCOMPARE(SubjectFile::holds(list, subject), holds);
}

void TestSubjectFile::merged_data()
{
    QTest::addColumn<QStringList>("fileLines");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("expected");

    // The result is the file's lines in their order, followed by each entry of the list that the
    // file lines do not hold, tested case-insensitively with `holds`; for example file a, b, x and
    // list a, b, c give a, b, x, c.
    QTest::newRow("box grew by one") << QStringList { "a", "b" } << QStringList { "a", "b", "c" }
                                     << QStringList { "a", "b", "c" };
    QTest::newRow("file learned meanwhile") << QStringList { "a", "b", "x" } << QStringList { "a", "b", "c" }
                                            << QStringList { "a", "b", "x", "c" };
    QTest::newRow("file order kept") << QStringList { "b", "a" } << QStringList { "a", "b", "c" }
                                     << QStringList { "b", "a", "c" };
    // Repeats already in the file stay, and list entries the file already holds, including the
    // empty one, are not added again.
    QTest::newRow("file repeats kept")
        << QStringList { "a", "a", "" } << QStringList { "a", "" } << QStringList { "a", "a", "" };
    QTest::newRow("case-insensitive")
        << QStringList { "Math" } << QStringList { "math" } << QStringList { "Math" };
    QTest::newRow("empty file") << QStringList {} << QStringList { "a", "" } << QStringList { "a", "" };
}

void TestSubjectFile::merged()
{
    QFETCH(QStringList, fileLines);
    QFETCH(QStringList, list);
    QFETCH(QStringList, expected);

    QCOMPARE(SubjectFile::merged(fileLines, list), expected);
}

void TestSubjectFile::loadMissingFile()
{
    QTemporaryDir dir;
    SubjectFile file = SubjectFile::inFolder(dir.path());
    QCOMPARE(file.path(), dir.filePath("subject.txt"));
    // A missing file gives no value at all, which differs from an existing empty file (the "empty
    // file" row below), which gives an empty list.
    QVERIFY(!file.load().has_value());
}

void TestSubjectFile::loadLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // A file with no byte order mark is read as GBK; a UTF-8 mark and the two UTF-16 marks choose
    // their own encodings.
    QTest::newRow("gbk crlf") << QByteArray("\xd3\xef\xce\xc4\r\nMath\r\n") << QStringList { "语文", "Math" };
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF\xe8\xaf\xad\xe6\x96\x87\r\n")
                               << QStringList { "语文" };
    // The length is passed explicitly because the UTF-16 bytes contain NULs, where the `const
    // char*` constructor would stop.
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFE\xED\x8B\x87\x65\r\0\n\0a\0", 12)
                              << QStringList { "语文", "a" };
    QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\x8B\xED\x65\x87\0\r\0\n", 10) << QStringList { "语文" };
    // A CR alone, an LF alone and a CRLF pair each end one line.
    QTest::newRow("mixed breaks") << QByteArray("a\rb\nc\r\nd") << QStringList { "a", "b", "c", "d" };
    // A break at the very end does not add an extra empty line, but an empty line before it is
    // kept.
    QTest::newRow("empty lines") << QByteArray("a\r\n\r\nb\r\n\r\n") << QStringList { "a", "", "b", "" };
    QTest::newRow("only a break") << QByteArray("\r\n") << QStringList { "" };
    QTest::newRow("empty file") << QByteArray() << QStringList {};
}

void TestSubjectFile::loadLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    SubjectFile file = SubjectFile::inFolder(dir.path());
    writeBytes(file.path(), bytes);
    const auto loaded = file.load();
    QVERIFY(loaded.has_value());
    QCOMPARE(*loaded, lines);
}

void TestSubjectFile::storeKeepsEncoding_data()
{
    QTest::addColumn<TextEncoding>("encoding");

    QTest::newRow("gbk") << TextEncoding::Gbk;
    QTest::newRow("utf-8") << TextEncoding::Utf8;
    QTest::newRow("utf-8 bom") << TextEncoding::Utf8Bom;
    QTest::newRow("utf-16le") << TextEncoding::Utf16LE;
    QTest::newRow("utf-16be") << TextEncoding::Utf16BE;
}

void TestSubjectFile::storeKeepsEncoding()
{
    QFETCH(TextEncoding, encoding);

    QTemporaryDir dir;
    SubjectFile file = SubjectFile::inFolder(dir.path());
    writeBytes(file.path(), TextFile::encode(QStringLiteral("语文\r\n数学\r\n"), encoding));
    const auto loaded = file.load();
    QVERIFY(loaded.has_value());

    // `store` writes the lines back in the encoding the file was found in, with CRLF after every
    // line, including the last.
    file.store(*loaded + QStringList { QStringLiteral("音乐") });
    QCOMPARE(readBytes(file.path()), TextFile::encode(QStringLiteral("语文\r\n数学\r\n音乐\r\n"), encoding));
}

void TestSubjectFile::storeNewFileIsGbkWithCrLf()
{
    QTemporaryDir dir;
    SubjectFile file = SubjectFile::inFolder(dir.path());
    file.store({ QStringLiteral("语文"), QString(), QStringLiteral("Math") });
    // With no file present, `store` creates a GBK file, and an empty entry becomes an empty line
    // between CRLF breaks.
    QCOMPARE(readBytes(file.path()), QByteArray("\xd3\xef\xce\xc4\r\n\r\nMath\r\n"));
}

void TestSubjectFile::storeKeepsSubjectsLearnedElsewhere()
{
    QTemporaryDir dir;
    // Two boxes that loaded the same file each learn their own subject.
    SubjectFile first = SubjectFile::inFolder(dir.path());
    SubjectFile second = SubjectFile::inFolder(dir.path());
    writeBytes(first.path(), TextFile::encode(QStringLiteral("语文\r\n"), TextEncoding::Utf16LE));
    const QStringList start = *first.load();
    QCOMPARE(*second.load(), start);

    // The second store must not drop the subject added by the first: `store` merges with the file
    // as it is now rather than with what this object loaded.
    first.store(start + QStringList { QStringLiteral("音乐") });
    second.store(start + QStringList { QStringLiteral("美术") });
    QCOMPARE(*SubjectFile::inFolder(dir.path()).load(),
        (QStringList { QStringLiteral("语文"), QStringLiteral("音乐"), QStringLiteral("美术") }));
    // The file keeps its UTF-16LE byte order mark through both stores.
    QVERIFY(readBytes(first.path()).startsWith("\xFF\xFE"));
}

void TestSubjectFile::storeFailureLeavesFile_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("path is a folder") << "folder";
    QTest::newRow("folder missing") << "missing";
}

void TestSubjectFile::storeFailureLeavesFile()
{
    QFETCH(QString, setup);

    QTemporaryDir root;
    QString programDir = root.path();
    const QByteArray before("\xd3\xef\xce\xc4\r\n");
    if (setup == "readonly") {
        writeBytes(root.filePath("subject.txt"), before);
        // Removing write permission from the folder makes any new or replacing file impossible
        // while the existing file stays readable.
        QVERIFY(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner));
    } else if (setup == "folder") {
        QVERIFY(QDir(programDir).mkdir("subject.txt"));
    } else {
        programDir = root.filePath("gone");
    }

    SubjectFile file = SubjectFile::inFolder(programDir);
    try {
        file.store({ QStringLiteral("语文"), QStringLiteral("音乐") });
        QFAIL("no error");
    } catch (const ProgramError& e) {
        // The error must name the file in native separators so that the message points the user at
        // the right path.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(file.path())), qPrintable(e.message()));
    }
    // Write permission is restored before the checks so the folder can be listed and
    // `QTemporaryDir` can remove it.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (setup == "readonly")
        QCOMPARE(readBytes(file.path()), before);
    // Counting files including hidden ones shows that no temporary file was left behind: only the
    // original file in the read-only case, none otherwise, since a folder named `subject.txt` is
    // not listed as a file.
    QCOMPARE(QDir(programDir).entryList(QDir::Files | QDir::Hidden).size(), setup == "readonly" ? 1 : 0);
}

void TestSubjectFile::unreadableFileIsNotOverwritten()
{
    QTemporaryDir dir;
    SubjectFile file = SubjectFile::inFolder(dir.path());
    // Larger than any text file we read (sparse, so it costs nothing): writing the list over it would lose
    // it.
    const qint64 size = TextFile::MaxReadSize + 1;
    writeBytes(file.path(), "a");
    QVERIFY(QFile::resize(file.path(), size));
    // Both calls must throw on a file over the read limit; `store` must not treat such a file as
    // empty and replace it.
    QVERIFY_THROWS_EXCEPTION(ProgramError, file.load());
    QVERIFY_THROWS_EXCEPTION(ProgramError, file.store({ QStringLiteral("语文") }));
    QCOMPARE(QFileInfo(file.path()).size(), size);
}

QTEST_GUILESS_MAIN(TestSubjectFile)
#include "tst_subjectfile.moc"
