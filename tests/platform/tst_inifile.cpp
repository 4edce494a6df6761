/*
 * Tests IniFile's reading and writing of sectioned key=value files. init gives each test row a
 * fresh temporary folder and cleanup removes it. A row writes raw bytes with putFile, opens an
 * IniFile on the path, and compares either the value returned or the file's bytes after a write.
 * The read tests cover blanks, quotes, letter case, the three line-break styles, defaults and the
 * 2047-character cut. The write tests check that an edit changes only its own line and keeps the
 * file's encoding and break style, that a refused write throws ProgramError and leaves the file as
 * it was, and that broken or very large files keep every old byte. The last test shows two objects
 * on one path each seeing the other's writes.
 */
#include "platform/IniFile.h"
#include "platform/ProgramError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare alike; writeRefused relies on this for "locked/new.ini".
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates any earlier content. A failed QVERIFY or QCOMPARE here returns only from
// this helper, but the row is still marked failed.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The generator is seeded, so a row gets the same bytes on every run; bounded(256) gives each byte
// a value from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void sectionExists_data();
    void sectionExists();

    void write_data();
    void write();
    void writeKeepsEncoding_data();
    void writeKeepsEncoding();
    void writeCreatesGbkFile();
    void writeRefused_data();
    void writeRefused();

    void brokenBytes_data();
    void brokenBytes();
    void largeFiles_data();
    void largeFiles();
    void twoObjectsShareTheFile();

private:
    // Every file a row uses lies in m_dir, which init replaces before each row.
    QString path(const QString& name = u"test.ini"_qs) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // A new folder per row, so no row sees the files or permissions left by another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::cleanup()
{
    // Read-only cases take permissions away; give them back so the folder can be removed.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Resetting destroys the QTemporaryDir, which removes the folder; that needs the owner
    // permissions restored just above.
    m_dir.reset();
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // Every row built on this header uses CRLF lines and reads key "k" from section "a".
    const QByteArray a("[a]\r\n");
    QTest::newRow("plain") << a + "k=v\r\n" << u"k"_qs << u"d"_qs << u"v"_qs;
    // Blanks and tabs around the key and the value are dropped, but those inside the value stay: "
    // \tv w \t" gives "v w".
    QTest::newRow("blanks around key and value") << a + " \tk \t= \tv w \t\r\n"
                                                 << u"k"_qs << u"d"_qs << u"v w"_qs;
    // One matched pair of quotes is taken off after trimming, and the blanks inside it are kept: "
    // v ".
    QTest::newRow("double quotes") << a + "k= \"  v \" \r\n" << u"k"_qs << u"d"_qs << u"  v "_qs;
    QTest::newRow("single quotes") << a + "k='v'\r\n" << u"k"_qs << u"d"_qs << u"v"_qs;
    // Only the outer pair is removed, so ''v'' gives 'v'. Mismatched or lone quotes are left as
    // they stand.
    QTest::newRow("one pair of quotes only") << a + "k=''v''\r\n" << u"k"_qs << u"d"_qs << u"'v'"_qs;
    QTest::newRow("unmatched quotes kept") << a + "k='v\"\r\n" << u"k"_qs << u"d"_qs << u"'v\""_qs;
    QTest::newRow("a lone quote kept") << a + "k=\"\r\n" << u"k"_qs << u"d"_qs << u"\""_qs;
    QTest::newRow("equals sign in the value") << a + "k=a=b\r\n" << u"k"_qs << u"d"_qs << u"a=b"_qs;
    // A key that is present with nothing after "=" gives an empty string, not the default.
    QTest::newRow("empty value is not the default") << a + "k=\r\n" << u"k"_qs << u"d"_qs << QString();
    QTest::newRow("names ignore case")
        << QByteArray("[A]\r\nSchoolName=x\r\n") << u"schoolname"_qs << u"d"_qs << u"x"_qs;
    QTest::newRow("LF lines") << QByteArray("[a]\nk=v\nl=w") << u"l"_qs << u"d"_qs << u"w"_qs;
    QTest::newRow("CR lines") << QByteArray("[a]\rk=v\rl=w\r") << u"k"_qs << u"d"_qs << u"v"_qs;
    QTest::newRow("first of two keys") << a + "k=1\r\nk=2\r\n" << u"k"_qs << u"d"_qs << u"1"_qs;
    QTest::newRow("missing key") << a + "k=v\r\n" << u"x"_qs << u"d"_qs << u"d"_qs;
    QTest::newRow("missing section") << QByteArray("[b]\r\nk=v\r\n") << u"k"_qs << u"d"_qs << u"d"_qs;
    // A key above the first header belongs to no section, so section "a" does not have it.
    QTest::newRow("key before any section") << QByteArray("k=v\r\n[a]\r\n") << u"k"_qs << u"d"_qs << u"d"_qs;
    QTest::newRow("key of the next section") << a + "[b]\r\nk=v\r\n" << u"k"_qs << u"d"_qs << u"d"_qs;
    QTest::newRow("comment line") << a + ";k=v\r\n" << u"k"_qs << u"d"_qs << u"d"_qs;
    // The default loses trailing blanks but keeps leading ones. The empty-file row shows the same:
    // "d \t" becomes "d".
    QTest::newRow("default loses trailing blanks only")
        << a << u"k"_qs << u" 请监考老师分发试卷  "_qs << u" 请监考老师分发试卷"_qs;
    QTest::newRow("no file content") << QByteArray() << u"k"_qs << u"d \t"_qs << u"d"_qs;
    QTest::newRow("GBK text") << a + QByteArray::fromHex("6b3dd3efcec40d0a") << u"k"_qs << u"d"_qs
                              << u"语文"_qs;
    // Values and defaults are cut to 2047 characters: 3000 'x' come back as 2047.
    QTest::newRow("text cut at 2047 characters") << a + "k=" + QByteArray(3000, 'x') + "\r\n"
                                                 << u"k"_qs << u"d"_qs << QString(2047, u'x');
    QTest::newRow("default cut at 2047 characters")
        << a << u"k"_qs << QString(3000, u'y') << QString(2047, u'y');
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);

    putFile(path(), content);
    QCOMPARE(IniFile(path()).readString(u"a"_qs, key, defaultValue), expected);
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    const int def = -77;
    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("blanks") << QByteArray(" \t12 ") << 12;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("leading zeros") << QByteArray("08") << 8;
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << 31;
    QTest::newRow("hexadecimal, capital X") << QByteArray("0X1f") << 31;
    // Hexadecimal is taken as 32 bits and reinterpreted as int, so 0xFFFFFFFF reads as -1. One
    // more digit is out of range and gives the default.
    QTest::newRow("hexadecimal, all 32 bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("quoted") << QByteArray("'42'") << 42;
    QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483648LL);
    // Decimal values beyond int range give the default (-77), never a wrapped number.
    QTest::newRow("too large") << QByteArray("2147483648") << def;
    QTest::newRow("hexadecimal too large") << QByteArray("0x100000000") << def;
    QTest::newRow("far too large") << QByteArray("99999999999999999999999") << def;
    // The whole value must be a number; trailing letters, inner blanks, a sign with no digits or a
    // fraction all give the default.
    QTest::newRow("trailing letters") << QByteArray("12abc") << def;
    QTest::newRow("letters") << QByteArray("abc") << def;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("inner blank") << QByteArray("1 2") << def;
    QTest::newRow("blank after sign") << QByteArray("- 5") << def;
    QTest::newRow("sign only") << QByteArray("-") << def;
    QTest::newRow("0x alone") << QByteArray("0x") << def;
    QTest::newRow("hexadecimal digits without 0x") << QByteArray("1F") << def;
    QTest::newRow("fraction") << QByteArray("1.5") << def;
    QTest::newRow("full-width digit") << QByteArray::fromHex("a3b1") << def;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    putFile(path(), "[a]\r\nk=" + value + "\r\n");
    QCOMPARE(IniFile(path()).readInteger(u"a"_qs, u"k"_qs, -77), expected);
    // Each row also checks that a missing key returns the default.
    QCOMPARE(IniFile(path()).readInteger(u"a"_qs, u"missing"_qs, -77), -77);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("k=1") << false << true;
    QTest::newRow("0") << QByteArray("k=0") << true << false;
    // Numbers decide the value: any non-zero number, hexadecimal included, is true and zero is
    // false.
    QTest::newRow("any other number") << QByteArray("k=-3") << false << true;
    QTest::newRow("hexadecimal zero") << QByteArray("k=0x0") << true << false;
    // Text is not read as a word: "yes" and "true" both give the default, whatever the default is.
    QTest::newRow("text gives default on") << QByteArray("k=yes") << true << true;
    QTest::newRow("text gives default off") << QByteArray("k=true") << false << false;
    QTest::newRow("missing gives default") << QByteArray("other=0") << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    putFile(path(), "[a]\r\n" + content + "\r\n");
    QCOMPARE(IniFile(path()).readBool(u"a"_qs, u"k"_qs, defaultValue), expected);
}

void TestIniFile::sectionExists_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");

    // The section counts only when it holds at least one key line, even one with an empty value.
    QTest::newRow("with a key") << QByteArray("[exam1]\r\nhour=8\r\n") << true;
    QTest::newRow("with an empty value") << QByteArray("[exam1]\r\nexamname=\r\n") << true;
    QTest::newRow("name ignores case") << QByteArray("[EXAM1]\r\nhour=8\r\n") << true;
    QTest::newRow("blanks in the header") << QByteArray("  [ exam1 ]  \r\nhour=8\r\n") << true;
    // A header with no key line under it, or one with only comments and non-key lines under it,
    // does not count.
    QTest::newRow("header only") << QByteArray("[exam1]\r\n[exam2]\r\nhour=8\r\n") << false;
    QTest::newRow("comments only") << QByteArray("[exam1]\r\n;hour=8\r\nnot a key\r\n") << false;
    // The whole name is compared, so "exam11" does not match "exam1".
    QTest::newRow("other section") << QByteArray("[exam11]\r\nhour=8\r\n") << false;
    QTest::newRow("no file content") << QByteArray() << false;
}

void TestIniFile::sectionExists()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);

    putFile(path(), content);
    QCOMPARE(IniFile(path()).sectionExists(u"exam1"_qs), exists);
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The comment line and the quoted value with a trailing blank must come through byte for byte.
    const QByteArray others("; settings of the day\r\n[other]\r\nx = 'q' \r\n\r\n");
    QTest::newRow("replace, everything else kept")
        << others + "[info]\r\nnsound=3\r\ntotalnum=5\r\n\r\n[tail]\r\nk=v" << u"info"_qs << u"nsound"_qs
        << u"1"_qs << others + "[info]\r\nnsound=1\r\ntotalnum=5\r\n\r\n[tail]\r\nk=v";
    // The key's spelling and the blanks before its "=" are kept, but the blanks after the old
    // value are dropped: "  NSound = 3  " becomes "  NSound = 7".
    QTest::newRow("replace keeps the key's spelling and layout")
        << QByteArray("[Info]\r\n  NSound = 3  \r\n") << u"info"_qs << u"nsound"_qs << u"7"_qs
        << QByteArray("[Info]\r\n  NSound = 7\r\n");
    QTest::newRow("replace the last line without a break")
        << QByteArray("[a]\r\nx=1") << u"a"_qs << u"x"_qs << u"2"_qs << QByteArray("[a]\r\nx=2");
    QTest::newRow("replace the last value of a UTF-16 file that ends in a stray odd byte")
        << QByteArray::fromHex("fffe5b0061005d000d000a0078003d0031001f") << u"a"_qs << u"x"_qs << u"2"_qs
        << QByteArray::fromHex("fffe5b0061005d000d000a0078003d003200");
    // Lookup ignores case ("A", "X"), and only the first matching section and its first matching
    // key are changed.
    QTest::newRow("replace the first of duplicate sections and keys")
        << QByteArray("[a]\r\nx=1\r\nx=2\r\n[a]\r\nx=3\r\n") << u"A"_qs << u"X"_qs << u"9"_qs
        << QByteArray("[a]\r\nx=9\r\nx=2\r\n[a]\r\nx=3\r\n");
    // A new key goes right after the section's last key line, so blank lines and comments stay
    // between the sections.
    QTest::newRow("new key after the last key, before blank lines")
        << QByteArray("[a]\r\nx=1\r\n\r\n\r\n[b]\r\ny=2\r\n") << u"a"_qs << u"z"_qs << u"3"_qs
        << QByteArray("[a]\r\nx=1\r\nz=3\r\n\r\n\r\n[b]\r\ny=2\r\n");
    QTest::newRow("new key before a comment that follows the keys")
        << QByteArray("[a]\r\nx=1\r\n; about b\r\n[b]\r\n") << u"a"_qs << u"z"_qs << u"3"_qs
        << QByteArray("[a]\r\nx=1\r\nz=3\r\n; about b\r\n[b]\r\n");
    // In a section with no keys, the new key goes straight after the header, ahead of its
    // comments.
    QTest::newRow("new key in a section without keys")
        << QByteArray("[a]\r\n;x=1\r\n[b]\r\n") << u"a"_qs << u"x"_qs << u"2"_qs
        << QByteArray("[a]\r\nx=2\r\n;x=1\r\n[b]\r\n");
    // A last line without a break gets one before anything is appended.
    QTest::newRow("new key after a last line without a break")
        << QByteArray("[a]\r\nx=1") << u"a"_qs << u"y"_qs << u"2"_qs << QByteArray("[a]\r\nx=1\r\ny=2\r\n");
    QTest::newRow("new section at the end") << QByteArray("[a]\r\nx=1\r\n") << u"b"_qs << u"y"_qs << u"2"_qs
                                            << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    QTest::newRow("new section after a malformed GBK byte that ends the file")
        << QByteArray("[a]\r\nx=1\r\n\xA7") << u"b"_qs << u"y"_qs << u"2"_qs
        << QByteArray("[a]\r\nx=1\r\n\xA7\r\n[b]\r\ny=2\r\n");
    QTest::newRow("new section after a last line without a break") << QByteArray(
        "[a]\r\nx=1") << u"b"_qs << u"y"_qs << u"2"_qs << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    // A key above every header is not the section's, so section "a" gets its own copy.
    QTest::newRow("key before any section is no section's") << QByteArray(
        "x=1\r\n[a]\r\n") << u"a"_qs << u"x"_qs << u"2"_qs << QByteArray("x=1\r\n[a]\r\nx=2\r\n");
    QTest::newRow("empty file") << QByteArray() << u"info"_qs << u"totalnum"_qs << u"1"_qs
                                << QByteArray("[info]\r\ntotalnum=1\r\n");
    // The first line break in the file sets the style of added lines: "[a]\nx=1\r\n" gets "\n"
    // lines.
    QTest::newRow("LF file stays LF")
        << QByteArray("[a]\nx=1\n") << u"a"_qs << u"y"_qs << u"2"_qs << QByteArray("[a]\nx=1\ny=2\n");
    QTest::newRow("CR file stays CR")
        << QByteArray("[a]\rx=1\r") << u"b"_qs << u"y"_qs << u"2"_qs << QByteArray("[a]\rx=1\r[b]\ry=2\r");
    QTest::newRow("first break decides the style") << QByteArray("[a]\nx=1\r\n") << u"b"_qs << u"y"_qs
                                                   << u"2"_qs << QByteArray("[a]\nx=1\r\n[b]\ny=2\n");
    // Each CR and each LF in a value becomes a blank, so a value can never start a new line or
    // section: "1\r\n[b]\ny=2" is written as "1  [b] y=2".
    QTest::newRow("line breaks in a value become blanks")
        << QByteArray("[a]\r\nx=1\r\n") << u"a"_qs << u"x"_qs << u"1\r\n[b]\ny=2"_qs
        << QByteArray("[a]\r\nx=1  [b] y=2\r\n");
    // The value is written as given, with no trimming or quoting added.
    QTest::newRow("value written as given")
        << QByteArray("[a]\r\n") << u"a"_qs << u"x"_qs << u" 'v' "_qs << QByteArray("[a]\r\nx= 'v' \r\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    putFile(path(), before);
    // The object is a temporary, and the comparison reads the bytes back from disk.
    IniFile(path()).writeString(section, key, value);
    QCOMPARE(fileBytes(path()), after);
}

void TestIniFile::writeKeepsEncoding_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // As another program would have written them: "[exm1]", "name=语文"; afterwards "name=考试" and a new
    // section
    // "[a]" with "k=考试", in the file's own encoding and line breaks.
    const auto bytes = [](const char* digits) { return QByteArray::fromHex(digits); };
    QTest::newRow("GBK") << bytes("5b65786d315d0d0a6e616d653dd3efcec40d0a")
                         << bytes("5b65786d315d0d0a6e616d653dbfbccad40d0a5b615d0d0a6b3dbfbccad40d0a");
    QTest::newRow("UTF-16LE")
        << bytes("fffe5b00650078006d0031005d000d000a006e0061006d0065003d00ed8b87650d000a00")
        << bytes("fffe5b00650078006d0031005d000d000a006e0061006d0065003d000380d58b0d000a00"
                 "5b0061005d000d000a006b003d000380d58b0d000a00");
    QTest::newRow("UTF-16BE")
        << bytes("feff005b00650078006d0031005d000d000a006e0061006d0065003d8bed6587000d000a")
        << bytes("feff005b00650078006d0031005d000d000a006e0061006d0065003d80038bd5000d000a"
                 "005b0061005d000d000a006b003d80038bd5000d000a");
    QTest::newRow("UTF-8 with mark")
        << bytes("efbbbf5b65786d315d0a6e616d653de8afade696870a")
        << bytes("efbbbf5b65786d315d0a6e616d653de88083e8af950a5b615d0a6b3de88083e8af950a");
    QTest::newRow("UTF-8 without mark")
        << bytes("5b65786d315d0a6e616d653de8afade696870a")
        << bytes("5b65786d315d0a6e616d653de88083e8af950a5b615d0a6b3de88083e8af950a");
}

void TestIniFile::writeKeepsEncoding()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    putFile(path(), before);
    IniFile ini(path());
    // Reading first checks that the file's encoding is detected. The read after the writes checks
    // that the new section can be decoded in that same encoding.
    QCOMPARE(ini.readString(u"exm1"_qs, u"name"_qs, {}), u"语文"_qs);
    ini.writeString(u"exm1"_qs, u"name"_qs, u"考试"_qs);
    ini.writeString(u"a"_qs, u"k"_qs, u"考试"_qs);
    QCOMPARE(fileBytes(path()).toHex(), after.toHex());
    QCOMPARE(ini.readString(u"a"_qs, u"k"_qs, {}), u"考试"_qs);
}

void TestIniFile::writeCreatesGbkFile()
{
    // No file exists yet: the first write creates it with CRLF lines, and each new section is
    // appended at the end. writeInteger writes decimal text and writeBool writes "1".
    IniFile ini(path(u"new.ini"_qs));
    ini.writeString(u"info"_qs, u"schoolname"_qs, u"雁汀县第二中学"_qs);
    ini.writeInteger(u"info"_qs, u"totalnum"_qs, -1);
    ini.writeBool(u"info1"_qs, u"f4"_qs, true);
    QCOMPARE(fileBytes(path(u"new.ini"_qs)),
        "[info]\r\nschoolname=" + QByteArray::fromHex("d1e3cda1cfd8b5dab6fed6d0d1a7")
            + "\r\ntotalnum=-1\r\n[info1]\r\nf4=1\r\n");
}

void TestIniFile::writeRefused_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("read-only file") << u"readonly.ini"_qs;
    QTest::newRow("file in a read-only folder") << u"locked/existing.ini"_qs;
    QTest::newRow("new file in a read-only folder") << u"locked/new.ini"_qs;
    QTest::newRow("folder named like the file") << u"folder.ini"_qs;
    QTest::newRow("file too large to keep") << u"huge.ini"_qs;
}

void TestIniFile::writeRefused()
{
    QFETCH(QString, name);

    // Every row sets up all five targets but writes only to its own, and then checks that the
    // others are left alone.
    const QByteArray original("[info]\r\nnsound=3\r\n");
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(u"locked"_qs));
    QVERIFY(dir.mkdir(u"folder.ini"_qs));
    putFile(path(u"readonly.ini"_qs), original);
    putFile(path(u"locked/existing.ini"_qs), original);
    QVERIFY(QFile::setPermissions(path(u"readonly.ini"_qs), QFile::ReadOwner | QFile::ReadUser));
    QVERIFY(QFile::setPermissions(path(u"locked"_qs), QFile::ReadOwner | QFile::ExeOwner));
    QFile huge(path(u"huge.ini"_qs));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QCOMPARE(huge.write(original), original.size());
    // The file is grown to one byte past IniFile::MaxFileSize without writing data; that size
    // alone makes the write be refused.
    QVERIFY(huge.resize(IniFile::MaxFileSize + 1)); // sparse
    huge.close();

    const QString target = path(name);
    const QByteArray before = fileBytes(target);
    IniFile ini(target);
    try {
        ini.writeInteger(u"info"_qs, u"nsound"_qs, 1);
        // Reached only when writeInteger returns without throwing.
        QFAIL("the write was not refused");
    } catch (const ProgramError& error) {
        QCOMPARE(error.message(), u"Unable to write to "_qs + target);
    }
    // The target's bytes are unchanged, or the target is still missing or unreadable, as before
    // the write.
    QCOMPARE(fileBytes(target), before);
    // The oversized file keeps its size in every row, not only in its own.
    QCOMPARE(QFileInfo(huge).size(), IniFile::MaxFileSize + 1);
    QVERIFY(!QFileInfo::exists(path(u"locked/new.ini"_qs)));
    // Reading still works where the file can be read, and a file too large to parse reads as empty.
    QCOMPARE(
        ini.readInteger(u"info"_qs, u"nsound"_qs, 9), before.isEmpty() || name == u"huge.ini"_qs ? 9 : 3);
}

void TestIniFile::brokenBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("random") << randomBytes(64 * 1024, 1);
    // An odd size after the UTF-16 mark leaves a final byte that is not part of any 16-bit unit.
    QTest::newRow("random after a UTF-16 mark, odd size") << "\xFF\xFE" + randomBytes(64 * 1024 + 1, 2);
    QTest::newRow("random after a UTF-16BE mark") << "\xFE\xFF" + randomBytes(64 * 1024, 3);
    QTest::newRow("random after a UTF-8 mark") << "\xEF\xBB\xBF" + randomBytes(64 * 1024, 4);
    QTest::newRow("NUL bytes") << QByteArray(1000, '\0');
    QTest::newRow("lone GBK lead bytes before breaks") << QByteArray("[zz]\r\nk=\xBF\r\n\xBF\n[a]\xBF\r\n");
    QTest::newRow("lone GBK lead byte as the last line") << QByteArray("[a]\r\nk=1\r\n\xA7");
    QTest::newRow("header cut by a lone GBK lead byte") << QByteArray("[zz\xEF");
    QTest::newRow("UTF-16 mark and one stray byte") << QByteArray("\xFE\xFF\xF0");
    // The length is given because the literal holds NUL bytes, which would otherwise end the array
    // early.
    QTest::newRow("UTF-16 stray byte that would complete the written section's header")
        << QByteArray("\xFF\xFE[\0z\0z", 7);
}

void TestIniFile::brokenBytes()
{
    QFETCH(QByteArray, bytes);

    putFile(path(), bytes);
    IniFile ini(path());
    // No row holds a readable "newkey" in a [zz] section, so the garbage must give the default.
    QCOMPARE(ini.readString(u"zz"_qs, u"newkey"_qs, u"d"_qs), u"d"_qs);
    ini.writeString(u"zz"_qs, u"newkey"_qs, u"考试"_qs);
    // Reading back the written value shows the new line is found in whatever encoding the broken
    // file was taken to have.
    QCOMPARE(ini.readString(u"zz"_qs, u"newkey"_qs, u"d"_qs), u"考试"_qs);

    // Nothing of the old bytes is lost: they are all still there, in order, around the new line.
    const QByteArray now = fileBytes(path());
    // The longest common prefix and then the longest common suffix, kept from overlapping the
    // prefix, add up to the old size only when the old bytes are intact with the new text inserted
    // in one place. For example, old "ab" and new "aXYb" give 1 + 1 = 2.
    qsizetype prefix = 0;
    while (prefix < bytes.size() && now[prefix] == bytes[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < bytes.size() - prefix && now[now.size() - 1 - suffix] == bytes[bytes.size() - 1 - suffix])
        ++suffix;
    QCOMPARE(prefix + suffix, bytes.size());
}

void TestIniFile::largeFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Each line is 26 bytes, repeated 10485760 / 26 = 403298 times, so [zz] sits after about 10
    // MiB.
    const QByteArray keys = QByteArray("key=value of some length\r\n").repeated(10 * 1024 * 1024 / 26);
    QTest::newRow("10 MB of keys") << "[big]\r\n" + keys + "[zz]\r\nlast=1\r\n";
    QTest::newRow("10 MB of empty lines") << QByteArray(10 * 1024 * 1024, '\n') + "[zz]\nlast=1\n";
    // 2621440 unclosed "[yy" headers, 4 bytes each, none of which may be taken as a section.
    QTest::newRow("10 MB of headers")
        << QByteArray("[yy\n").repeated(10 * 1024 * 1024 / 4) + "[zz]\nlast=1\n";
    QTest::newRow("10 MB in one line") << QByteArray(10 * 1024 * 1024, 'x') + "\n[zz]\nlast=1\n";
}

void TestIniFile::largeFiles()
{
    QFETCH(QByteArray, bytes);

    putFile(path(), bytes);
    IniFile ini(path());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ini.readInteger(u"zz"_qs, u"last"_qs, 0), 1);
    ini.writeInteger(u"zz"_qs, u"added"_qs, 2);
    QCOMPARE(ini.readInteger(u"zz"_qs, u"added"_qs, 0), 2);
    // The time is only logged, not bounded.
    qInfo("read, write and read again: %lld ms", timer.elapsed());
    // Dropping the last 8 bytes removes the final "last=1" line in either break style, near which
    // the new key may go; everything before it must be unchanged.
    QVERIFY(fileBytes(path()).startsWith(bytes.first(bytes.size() - 8)));
}

void TestIniFile::twoObjectsShareTheFile()
{
    IniFile mainWindow(path(u"auto.ini"_qs));
    IniFile settingsWindow(path(u"auto.ini"_qs));

    // Each read sees the file as the other object's last write left it: totalnum becomes 1 and
    // then 2, and the later value wins.
    mainWindow.writeInteger(u"info"_qs, u"totalnum"_qs, 1);
    QCOMPARE(settingsWindow.readInteger(u"info"_qs, u"totalnum"_qs, 0), 1);
    settingsWindow.writeInteger(u"info"_qs, u"exammode"_qs, 3);
    settingsWindow.writeInteger(u"info"_qs, u"totalnum"_qs, 2);
    QCOMPARE(mainWindow.readInteger(u"info"_qs, u"exammode"_qs, 0), 3);
    QCOMPARE(mainWindow.readInteger(u"info"_qs, u"totalnum"_qs, 0), 2);
    QVERIFY(mainWindow.sectionExists(u"info"_qs));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
