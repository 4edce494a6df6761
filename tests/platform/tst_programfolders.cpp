#include "platform/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Portable or installed, decided from the program folder; and which folder a sound is taken from.
class TestProgramFolders : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void dataHomeFromEnvironment();
    void dataFolderCannotBeMade();
    void find_data();
    void find();
};

namespace {

constexpr QFile::Permissions ReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void TestProgramFolders::decide_data()
{
    QTest::addColumn<QString>("programFolder"); // "writable", "read-only", "missing", or a path as it is
    QTest::addColumn<bool>("installed");
    QTest::newRow("writable: portable, as always") << "writable" << false;
    // Tests run as root: the folder's mode bits count, as they do for every write of the program.
    QTest::newRow("without write permission") << "read-only" << true;
    QTest::newRow("missing") << "missing" << true;
    // The system's part of the file system is never written at run time, not even by root.
    QTest::newRow("under /usr") << "/usr/share" << true;
}

void TestProgramFolders::decide()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, installed);
    QTemporaryDir root;
    const QString dataHome = root.filePath(QStringLiteral("data"));
    QString programDir = programFolder;
    if (programFolder == QLatin1String("writable") || programFolder == QLatin1String("read-only")) {
        programDir = root.filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programDir));
        if (programFolder == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(programDir, ReadOnly));
    } else if (programFolder == QLatin1String("missing")) {
        programDir = root.filePath(QStringLiteral("gone"));
    }
    const auto writable = qScopeGuard([&] {
        if (programDir.startsWith(root.path()))
            QFile::setPermissions(programDir, ReadOnly | QFile::WriteOwner);
    });

    const ProgramFolders folders = ProgramFolders::decide(programDir, dataHome);
    QCOMPARE(folders.isInstalled(), installed);
    QCOMPARE(folders.programDir(), programDir);
    const QString dataFolder = QDir(dataHome).filePath(QStringLiteral("lanzhong"));
    if (installed) {
        QCOMPARE(folders.writeDir(), dataFolder);
        QVERIFY(QFileInfo(dataFolder).isDir());
        QCOMPARE(folders.soundDirs(), QStringList({ dataFolder, programDir }));
        QCOMPARE(folders.writePath(QStringLiteral("auto.ini")), dataFolder + QStringLiteral("/auto.ini"));
    } else {
        QCOMPARE(folders.writeDir(), programDir);
        QCOMPARE(folders.soundDirs(), QStringList({ programDir }));
        // A portable copy leaves the data folder alone.
        QVERIFY(!QFileInfo::exists(dataHome));
    }
}

// Without a data home given: $XDG_DATA_HOME, as the desktop's base-directory rules say.
void TestProgramFolders::dataHomeFromEnvironment()
{
    QTemporaryDir root;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", old);
    });
    const ProgramFolders folders = ProgramFolders::decide(root.filePath(QStringLiteral("gone")));
    QCOMPARE(folders.writeDir(), root.filePath(QStringLiteral("lanzhong")));
    QVERIFY(QFileInfo(folders.writeDir()).isDir());
}

// A data home that is a file: the program still starts; its writes then fail with the path in their message.
void TestProgramFolders::dataFolderCannotBeMade()
{
    QTemporaryDir root;
    const QString dataHome = root.filePath(QStringLiteral("data"));
    touch(dataHome);
    const ProgramFolders folders = ProgramFolders::decide(root.filePath(QStringLiteral("gone")), dataHome);
    QVERIFY(folders.isInstalled());
    QCOMPARE(folders.writeDir(), dataHome + QStringLiteral("/lanzhong"));
    QVERIFY(QFileInfo(dataHome).isFile());
}

void TestProgramFolders::find_data()
{
    QTest::addColumn<QStringList>("inData");
    QTest::addColumn<QStringList>("inProgram");
    QTest::addColumn<QString>("expected"); // "data" or "program": the folder the path is in
    QTest::newRow("a recording replaces the supplied voice")
        << QStringList { "c01.wav" } << QStringList { "c01.wav" } << "data";
    QTest::newRow("only supplied") << QStringList {} << QStringList { "c01.wav" } << "program";
    QTest::newRow("only recorded") << QStringList { "c01.wav" } << QStringList {} << "data";
    // Where it would be written.
    QTest::newRow("nowhere") << QStringList {} << QStringList {} << "data";
    QTest::newRow("a folder of that name is no sound")
        << QStringList { "c01.wav/" } << QStringList { "c01.wav" } << "program";
}

void TestProgramFolders::find()
{
    QFETCH(QStringList, inData);
    QFETCH(QStringList, inProgram);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString programDir = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programDir));
    const auto writable
        = qScopeGuard([&] { QFile::setPermissions(programDir, ReadOnly | QFile::WriteOwner); });
    for (const QString& name : inProgram)
        touch(QDir(programDir).filePath(name));
    QVERIFY(QFile::setPermissions(programDir, ReadOnly));
    const ProgramFolders folders = ProgramFolders::decide(programDir, root.filePath(QStringLiteral("data")));
    QVERIFY(folders.isInstalled());
    for (const QString& name : inData) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(folders.writeDir()).mkdir(name.chopped(1)));
        else
            touch(folders.writePath(name));
    }

    const QString found = folders.find(QStringLiteral("c01.wav"));
    QCOMPARE(QFileInfo(found).path(), expected == QLatin1String("data") ? folders.writeDir() : programDir);
}

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "tst_programfolders.moc"
