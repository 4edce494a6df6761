/*
 * Checks InstructionsFile, which reads an instructions text file into the editor's text and writes
 * it back. Reading recognises GBK, UTF-8 with or without a mark, and UTF-16 with a mark, and turns
 * CR LF, lone CR and lone LF into LF. It refuses binary, oversized, folder and missing files with
 * a message naming the path. The object remembers the encoding of its last successful read and
 * writes in it with CR LF breaks. With nothing read it writes GBK, or UTF-8 with a mark when the
 * text holds characters GBK cannot encode. Each test works in a fresh temporary directory made by
 * init().
 */
#include "instructions/InstructionsFile.h"
#include "platform/ProgramError.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the expected GBK bytes the way the file stores them.
QByteArray gbk(const QString& text)
{
    return QStringEncoder("GBK").encode(text);
}

// The encoder adds no byte-order mark by default; callers prepend it where a row needs one.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    return QStringEncoder(encoding).encode(text);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only, so the caller keeps running, though the failure is
    // still recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInstructionsFile : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void defaultText();
    void readAndWriteBack_data();
    void readAndWriteBack();
    void nothingReadWritesGbkWithCrLf();
    void writesInEncodingOfLastRead();
    void textGbkCannotHoldIsNotLost();
    void refusesWhatIsNotText_data();
    void refusesWhatIsNotText();
    void unwritableTargetNamesTheFile();
    void readingTextRunsLinesOn();

private:
    // Recreated in init() before each test function and data row, so files from one never reach
    // the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestInstructionsFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestInstructionsFile::defaultText()
{
    const QStringList lines = InstructionsFile::defaultLines();
    QCOMPARE(lines.size(), 19);
    QCOMPARE(lines.first(), QStringLiteral("各位考生请注意，现在播放考试须知。"));
    QCOMPARE(lines.at(1), QStringLiteral("一、考试开始前15 分钟考生进入规定考场对号入座,不得随意换座"));
    QCOMPARE(lines.at(2), QStringLiteral("位。"));
    QCOMPARE(lines.at(16), QStringLiteral("等情 况,若发现试卷差错应举手向监考人员报告。 8、考生在答卷前"));
    QCOMPARE(lines.at(17), QStringLiteral(",在试卷密封线 内填写指定内容(如姓名、学号等)"));
    QCOMPARE(lines.last(), QStringLiteral("八、严格服从考场监督人员的管理，自觉遵守考场纪律。"));
    // defaultText joins the lines with LF, the form the editor holds.
    QCOMPARE(InstructionsFile::defaultText(), lines.join(u'\n'));
    QCOMPARE(
        InstructionsFile::defaultPath(QStringLiteral("/opt/lz")), QStringLiteral("/opt/lz/考试须知.txt"));
}

// A file read into the editor and saved unchanged: the editor's lines, then the bytes written.
void TestInstructionsFile::readAndWriteBack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QByteArray>("written");

    // text carries CR LF as on disk; editor is the same text after reading, with LF only.
    const QString text = QStringLiteral("考试须知\r\n不得随意换座\r\n位。");
    const QString editor = QStringLiteral("考试须知\n不得随意换座\n位。");
    QTest::newRow("GBK, CR LF") << gbk(text) << editor << gbk(text);
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << editor
                                     << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-8 without mark stays without") << text.toUtf8() << editor << text.toUtf8();
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + utf16(text, QStringConverter::Utf16LE) << editor
                               << QByteArray("\xFF\xFE") + utf16(text, QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + utf16(text, QStringConverter::Utf16BE) << editor
                               << QByteArray("\xFE\xFF") + utf16(text, QStringConverter::Utf16BE);
    QTest::newRow("lone LF becomes CR LF")
        << gbk(QStringLiteral("考试\n须知\n完")) << QStringLiteral("考试\n须知\n完")
        << gbk(QStringLiteral("考试\r\n须知\r\n完"));
    QTest::newRow("lone CR becomes CR LF")
        << gbk(QStringLiteral("考试\r须知")) << QStringLiteral("考试\n须知")
        << gbk(QStringLiteral("考试\r\n须知"));
    // Byte by byte, CR LF, LF, CR and CR each end one line, so five lines result, two of them
    // empty; writing gives CR LF for each.
    QTest::newRow("mixed breaks, empty lines")
        << QByteArray("a\r\n\nb\r\rc") << QStringLiteral("a\n\nb\n\nc") << QByteArray("a\r\n\r\nb\r\n\r\nc");
    // A trailing break survives as an empty last line and is written back.
    QTest::newRow("break after the last line kept")
        << gbk(QStringLiteral("考试\r\n")) << QStringLiteral("考试\n") << gbk(QStringLiteral("考试\r\n"));
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray();
    // A file holding only the UTF-8 mark reads as empty text but keeps its encoding, so the mark
    // is written back.
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString() << QByteArray("\xEF\xBB\xBF");
}

void TestInstructionsFile::readAndWriteBack()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, editor);
    QFETCH(QByteArray, written);

    writeFile(path("in.txt"), file);
    InstructionsFile instructions;
    const InstructionsFile::ReadResult result = instructions.read(path("in.txt"));
    // On failure text is empty and error says why.
    QVERIFY2(result.text, qPrintable(result.error));
    QCOMPARE(*result.text, editor);

    instructions.write(path("out.txt"), *result.text);
    QCOMPARE(readFile(path("out.txt")), written);
}

void TestInstructionsFile::nothingReadWritesGbkWithCrLf()
{
    InstructionsFile instructions;
    instructions.write(path("考试须知.txt"), InstructionsFile::defaultText());
    const QByteArray bytes = readFile(path("考试须知.txt"));
    // The 19 default lines need 18 CR LF breaks and no trailing one.
    QCOMPARE(bytes, gbk(InstructionsFile::defaultLines().join(QStringLiteral("\r\n"))));
    QVERIFY(!bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), 18);
}

void TestInstructionsFile::writesInEncodingOfLastRead()
{
    writeFile(path("utf8.txt"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("考试").toUtf8());
    writeFile(path("gbk.txt"), gbk(QStringLiteral("须知")));
    InstructionsFile instructions;
    QVERIFY(instructions.read(path("utf8.txt")).text);
    QVERIFY(instructions.read(path("gbk.txt")).text);
    QVERIFY(!instructions.read(path("missing.txt")).text); // a failed read changes nothing
    // The last successful read was GBK.
    QCOMPARE(instructions.encoding(), TextEncoding::Gbk);

    // Reading the UTF-8 file again switches back, and the failed read after it leaves UTF-8 with a
    // mark for the write.
    QVERIFY(instructions.read(path("utf8.txt")).text);
    QVERIFY(!instructions.read(path("missing.txt")).text);
    instructions.write(path("out.txt"), QStringLiteral("须知"));
    QCOMPARE(readFile(path("out.txt")), QByteArray("\xEF\xBB\xBF") + QStringLiteral("须知").toUtf8());
}

// GBK would write '?' for these; the file keeps them as UTF-8 with a mark, which the reader reads back.
void TestInstructionsFile::textGbkCannotHoldIsNotLost()
{
    const QString text = QStringLiteral("考试须知 😀 한국어");
    InstructionsFile instructions;
    instructions.write(path("out.txt"), text);
    QCOMPARE(readFile(path("out.txt")), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    InstructionsFile again;
    QCOMPARE(again.read(path("out.txt")).text, text);
}

void TestInstructionsFile::refusesWhatIsNotText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // The length is given because the bytes contain zeros that would end a C string.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 24);
    QTest::newRow("binary") << "picture.png" << png << "不是文本文件";
    // One byte over maxBytes, all plain text, is refused for its size alone.
    QTest::newRow("over 1 MB") << "big.txt" << QByteArray(InstructionsFile::maxBytes + 1, 'a') << "文件太大";
    // No bytes: the test makes a directory with this name instead.
    QTest::newRow("folder") << "folder.txt" << QByteArray() << "不是文本文件";
    QTest::newRow("missing") << "missing.txt" << QByteArray() << "无法打开文件";
}

void TestInstructionsFile::refusesWhatIsNotText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    if (!bytes.isEmpty())
        writeFile(path(name), bytes);
    if (name == QLatin1String("folder.txt"))
        QVERIFY(QDir(m_dir->path()).mkdir(name));

    // A successful UTF-8 read comes first, so the final check shows that a refused read keeps the
    // earlier encoding.
    writeFile(path("utf8.txt"), QByteArray("\xEF\xBB\xBF") + QByteArray("a"));
    InstructionsFile instructions;
    QVERIFY(instructions.read(path("utf8.txt")).text);

    const InstructionsFile::ReadResult result = instructions.read(path(name));
    QVERIFY(!result.text);
    QVERIFY2(result.error.contains(path(name)), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(instructions.encoding(), TextEncoding::Utf8Bom);
}

// Tests run as root, so the target is made unwritable by its place: its parent is a regular file.
void TestInstructionsFile::unwritableTargetNamesTheFile()
{
    writeFile(path("plain"), "x");
    // Nothing can be created beneath a regular file, whoever runs the test.
    const QString target = path("plain/考试须知.txt");
    InstructionsFile instructions;
    try {
        instructions.write(target, QStringLiteral("考试"));
        QFAIL("the write should have failed");
    } catch (const ProgramError& error) {
        QCOMPARE(error.message(), QStringLiteral("Unable to write to %1").arg(target));
    }
    // The failed write leaves the blocking file untouched.
    QCOMPARE(readFile(path("plain")), QByteArray("x"));
}

void TestInstructionsFile::readingTextRunsLinesOn()
{
    // readingText joins lines with nothing between them, so a word split across lines reads whole.
    const QString reading = InstructionsFile::readingText(InstructionsFile::defaultText());
    QCOMPARE(reading, InstructionsFile::defaultLines().join(QString()));
    QVERIFY(reading.contains(QStringLiteral("不得随意换座位。")));
    QVERIFY(!reading.contains(u'\n'));
    // Text made only of breaks gives an empty string.
    QCOMPARE(InstructionsFile::readingText(QStringLiteral("\n\n")), QString());
}

QTEST_GUILESS_MAIN(TestInstructionsFile)
#include "tst_instructionsfile.moc"
