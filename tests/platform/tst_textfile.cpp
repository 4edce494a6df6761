/*
 * Checks the text-file layer: TextFile::decode guesses an encoding from raw bytes, write and read
 * carry text to disk and back, splitLines breaks text at any line-break style, and failed reads or
 * writes report fixed messages. init gives each test function and each data row a fresh
 * QTemporaryDir. cleanup gives that folder its write permission back before removing it. Write
 * failures are caused for real, with file permissions and, in one case, a file-size limit set
 * through setrlimit.
 */
#include "platform/ProgramError.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Registers the enum with the meta-type system so data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Lets each row spell out exact file content as hex; QByteArray::fromHex skips characters that are
// not hex digits.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in this helper returns only from the helper, but the test is still marked as
// failed.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void splitLines_data();
    void splitLines();
    void readRefuses_data();
    void readRefuses();
    void readsLargeFile();
    void writeFailureLeavesFile_data();
    void writeFailureLeavesFile();
    void writeReplacesWholeFile();
    void shortWriteIsRefusedAndKeepsTheFile();

private:
    // Recreated by init before every test function and every data row, so no row sees files left
    // by another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTextFile::cleanup()
{
    // Read-only cases take permissions away; give them back so the folder can be removed.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// Each row gives file bytes, then the text and encoding that decode must report. The rows fix the
// fallbacks: pure ASCII and empty input count as GBK, only the first byte-order mark is removed,
// and invalid UTF-8 is read as GBK. A cut or malformed multi-byte sequence becomes U+FFFD without
// swallowing the line break after it.
void TestTextFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");

    QTest::newRow("GBK without mark") << hex("bfbccad4") << u"考试"_qs << TextEncoding::Gbk;
    QTest::newRow("UTF-8 with mark") << hex("efbbbfe88083e8af95") << u"考试"_qs << TextEncoding::Utf8Bom;
    QTest::newRow("UTF-8 without mark") << hex("e88083e8af95") << u"考试"_qs << TextEncoding::Utf8;
    QTest::newRow("UTF-16LE") << hex("fffe0380d58b") << u"考试"_qs << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16BE") << hex("feff80038bd5") << u"考试"_qs << TextEncoding::Utf16BE;
    QTest::newRow("ASCII stays in the ANSI code page")
        << QByteArray("a=1\r\n") << u"a=1\r\n"_qs << TextEncoding::Gbk;
    QTest::newRow("empty") << QByteArray() << QString() << TextEncoding::Gbk;
    QTest::newRow("mark only") << hex("efbbbf") << QString() << TextEncoding::Utf8Bom;
    QTest::newRow("second mark is text") << hex("efbbbfefbbbf41") << u"\uFEFFA"_qs << TextEncoding::Utf8Bom;
    QTest::newRow("broken UTF-8 is GBK") << hex("e88083e8") << u"\u9470\u51AD"_qs << TextEncoding::Gbk;
    QTest::newRow("malformed GBK byte before a break")
        << hex("bf0d0a") << u"\uFFFD\r\n"_qs << TextEncoding::Gbk;
    QTest::newRow("GBK lead byte cut off by the end")
        << hex("bfbccad4bf") << u"考试\uFFFD"_qs << TextEncoding::Gbk;
    QTest::newRow("UTF-16 stray byte after a unit")
        << hex("fffe0380d5") << u"考\uFFFD"_qs << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 stray byte alone") << hex("fefff0") << u"\uFFFD"_qs << TextEncoding::Utf16BE;
    QTest::newRow("GBK punctuation and ASCII") << hex("c4e3bac3a3ac41") << u"你好，A"_qs << TextEncoding::Gbk;
}

void TestTextFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);

    // decode works on bytes alone, so these rows test detection with no file involved.
    const DecodedText decoded = TextFile::decode(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding, encoding);
}

// Rows give the exact bytes write must produce, then read must recover both text and encoding. For
// UTF-8 without a mark this needs decode to take valid non-ASCII UTF-8 as UTF-8, as the decode
// rows require. The last row needs a surrogate pair written as two little-endian units after the
// mark.
void TestTextFile::writeAndReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("GBK") << u"考试\r\n"_qs << TextEncoding::Gbk << hex("bfbccad40d0a");
    QTest::newRow("UTF-8") << u"考试"_qs << TextEncoding::Utf8 << hex("e88083e8af95");
    QTest::newRow("UTF-8 with mark") << u"考试"_qs << TextEncoding::Utf8Bom << hex("efbbbfe88083e8af95");
    QTest::newRow("UTF-16LE") << u"考试\n"_qs << TextEncoding::Utf16LE << hex("fffe0380d58b0a00");
    QTest::newRow("UTF-16BE") << u"考试\n"_qs << TextEncoding::Utf16BE << hex("feff80038bd5000a");
    QTest::newRow("UTF-16 outside the BMP") << u"😀"_qs << TextEncoding::Utf16LE << hex("fffe3dd800de");
}

void TestTextFile::writeAndReadBack()
{
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, bytes);

    const QString path = m_dir->filePath(u"text.txt"_qs);
    TextFile::write(path, text, encoding);
    QCOMPARE(fileBytes(path), bytes);

    const auto read = TextFile::read(path);
    QVERIFY(read);
    QCOMPARE(read->text, text);
    QCOMPARE(read->encoding, encoding);
}

// CR LF, a lone LF or a lone CR each end one line, but LF followed by CR is two breaks. A break at
// the very end adds no empty line, while empty lines between breaks are kept, and so are spaces.
// For example, "\n\n" gives two empty lines, and empty text gives no lines at all.
void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line, no break") << u"a"_qs << QStringList { u"a"_qs };
    QTest::newRow("break after last line") << u"a\r\n"_qs << QStringList { u"a"_qs };
    QTest::newRow("CR LF") << u"a\r\nb"_qs << QStringList { u"a"_qs, u"b"_qs };
    QTest::newRow("lone LF") << u"a\nb\n"_qs << QStringList { u"a"_qs, u"b"_qs };
    QTest::newRow("lone CR") << u"a\rb\r"_qs << QStringList { u"a"_qs, u"b"_qs };
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_qs << QStringList { u"a"_qs, QString(), u"b"_qs };
    QTest::newRow("empty lines kept")
        << u"a\r\n\r\n\nb"_qs << QStringList { u"a"_qs, QString(), QString(), u"b"_qs };
    QTest::newRow("only a break") << u"\r\n"_qs << QStringList { QString() };
    QTest::newRow("two breaks") << u"\n\n"_qs << QStringList { QString(), QString() };
    QTest::newRow("blanks kept") << u" a \r\n"_qs << QStringList { u" a "_qs };
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    QCOMPARE(TextFile::splitLines(text), lines);
}

void TestTextFile::readRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << u"missing.txt"_qs << u"无法打开文件"_qs;
    QTest::newRow("folder") << u"folder.txt"_qs << u"这是一个文件夹，不是文本文件"_qs;
    QTest::newRow("too large") << u"huge.txt"_qs << u"文件太大（超过 64 MB）"_qs;
}

// Every row builds both fixtures, a folder named like a text file and an over-limit file, then
// checks only the one it names; a missing file needs no fixture.
void TestTextFile::readRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.txt"_qs));
    // One byte past TextFile::MaxReadSize is the smallest size that must be refused.
    QFile huge(m_dir->filePath(u"huge.txt"_qs));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(TextFile::MaxReadSize + 1)); // sparse: costs no disk space
    huge.close();

    QString error;
    // read returns an empty result and fills the error text with the reason the row expects.
    QVERIFY(!TextFile::read(m_dir->filePath(name), &error));
    QCOMPARE(error, reason);
}

void TestTextFile::readsLargeFile()
{
    // A 50 MB text is within what the reader window accepts.
    const QString path = m_dir->filePath(u"large.txt"_qs);
    // Each line is 48 ASCII bytes plus the six bytes the GBK row above uses for the two characters
    // and CR LF, 54 in all. 52428800 / 54 gives 970903 whole lines, so the file holds 52428762
    // bytes.
    QByteArray line = QByteArray("0123456789abcdef", 16).repeated(3) + hex("bfbccad40d0a");
    putFile(path, line.repeated(50 * 1024 * 1024 / line.size()));

    const auto read = TextFile::read(path);
    QVERIFY(read);
    // With GBK bytes in every line, a file this size must still be read whole and reported as GBK.
    QCOMPARE(read->encoding, TextEncoding::Gbk);
    QVERIFY(read->text.startsWith(u"0123456789abcdef"_qs));
    QVERIFY(read->text.endsWith(u"考试\r\n"_qs));
}

// Each row names a path whose write must fail: a read-only file, an old and a new file in a folder
// without write permission, a path through a regular file, and a path that is itself a folder.
void TestTextFile::writeFailureLeavesFile_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("read-only file") << u"readonly.txt"_qs;
    QTest::newRow("file in a read-only folder") << u"locked/existing.txt"_qs;
    QTest::newRow("new file in a read-only folder") << u"locked/new.txt"_qs;
    QTest::newRow("folder that is a file") << u"plain.txt/new.txt"_qs;
    QTest::newRow("path of a folder") << u"locked"_qs;
}

void TestTextFile::writeFailureLeavesFile()
{
    QFETCH(QString, name);

    const QByteArray original("original\r\n");
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(u"locked"_qs));
    putFile(dir.filePath(u"readonly.txt"_qs), original);
    putFile(dir.filePath(u"locked/existing.txt"_qs), original);
    putFile(dir.filePath(u"plain.txt"_qs), original);
    // The file keeps only read bits. The folder keeps read and search bits, so its entries can be
    // listed and opened, but none can be created, renamed or deleted.
    QVERIFY(QFile::setPermissions(dir.filePath(u"readonly.txt"_qs), QFile::ReadOwner | QFile::ReadUser));
    QVERIFY(QFile::setPermissions(dir.filePath(u"locked"_qs), QFile::ReadOwner | QFile::ExeOwner));

    const QString path = dir.filePath(name);
    // Chooses the after-check: a file that existed must keep its old bytes, and a path that held
    // none must still hold no file.
    const bool existed = QFileInfo(path).isFile();
    try {
        TextFile::write(path, u"new"_qs, TextEncoding::Gbk);
        QFAIL("the write was not refused");
    } catch (const ProgramError& error) {
        // The message is English with the full path appended, unlike the read errors.
        QCOMPARE(error.message(), u"Unable to write to "_qs + path);
    }
    if (existed)
        QCOMPARE(fileBytes(path), original);
    else
        QVERIFY(!QFileInfo(path).isFile());
    // Gives the folder its write permission back before listing it, since cleanup restores only
    // the top folder. The listing proves no new or temporary file was left inside.
    QFile::setPermissions(dir.filePath(u"locked"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(dir.filePath(u"locked"_qs)).entryList(QDir::Files), QStringList { u"existing.txt"_qs });
}

void TestTextFile::writeReplacesWholeFile()
{
    const QString path = m_dir->filePath(u"text.txt"_qs);
    putFile(path, QByteArray(1000, 'x'));
    // Replacing 1000 bytes with 5 must leave exactly 5, so no tail of the old content may survive.
    TextFile::writeBytes(path, "short");
    QCOMPARE(fileBytes(path), QByteArray("short"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { u"text.txt"_qs });
}

void TestTextFile::shortWriteIsRefusedAndKeepsTheFile()
{
    // A disk that fills up mid-write, made real with a file-size limit.
    const QString path = m_dir->filePath(u"auto.ini"_qs);
    putFile(path, "[info]\r\ntotalnum=1\r\n");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // A 60-byte limit lets the 20-byte original stand but stops the 100-byte replacement part way.
    limit.rlim_cur = 60;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool refused = false;
    try {
        TextFile::writeBytes(path, QByteArray(100, 'y'));
    } catch (const ProgramError& e) {
        refused = e.message() == u"Unable to write to "_qs + path;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The old limit was restored before any check, because a failing QVERIFY returns at once and
    // would leave writes capped at 60 bytes for later tests.
    QVERIFY(refused);
    // The refused write must leave the original bytes untouched.
    QCOMPARE(fileBytes(path), QByteArray("[info]\r\ntotalnum=1\r\n"));
}

// Runs without a GUI application object, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
