#include "e2e/IniWriterValue.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// A settings write cut off by SIGKILL (power loss aside, the worst a process can suffer) leaves auto.ini as
// it was before that write or as it is after it, never anything in between. A child process writes the file
// through IniFile in a loop and is killed at random moments.
class TestInterruptedWrite : public QObject
{
    Q_OBJECT
private slots:
    void killedWriterLeavesOldOrNewFile();
};

namespace {

QByteArray initialFile()
{
    return TextFile::encode(
        QStringLiteral("[info]\r\nschoolname=雁汀县第二中学\r\nnsound=3\r\nexammode=1\r\ntotalnum=41\r\n"
                       "[info1]\r\nn1=8\r\nf1=1\r\nstr01=请监考老师到考务办公室领取试卷\r\n"),
        TextEncoding::Gbk);
}

// The file after the writer's n-th write (0: none yet).
QByteArray fileAfterWrite(int n)
{
    if (n == 0)
        return initialFile();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.ini"));
    TextFile::writeBytes(path, initialFile());
    IniFile(path).writeString(QStringLiteral("info"), QStringLiteral("schoolname"), iniWriterValue(n));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

void TestInterruptedWrite::killedWriterLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.ini"));
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("random seed %u", seed);

    int writesBeforeKills = 0;
    for (int round = 0; round < 40; ++round) {
        TextFile::writeBytes(path, initialFile());
        QProcess writer;
        writer.start(QStringLiteral(LZ_INI_WRITER), { path });
        QVERIFY(writer.waitForStarted(5000));
        QVERIFY(writer.waitForReadyRead(5000)); // it is writing
        QThread::usleep(random.bounded(30000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(5000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        // Only whole lines count: the last one may have been cut off by the kill.
        const QByteArray printed = writer.readAllStandardOutput();
        const QList<QByteArray> lines = printed.left(printed.lastIndexOf('\n') + 1).split('\n');
        const int done = lines.size() >= 2 ? lines.at(lines.size() - 2).toInt() : 0;
        writesBeforeKills += done;

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray left = file.readAll();
        QVERIFY2(left == fileAfterWrite(done) || left == fileAfterWrite(done + 1),
            qPrintable(QStringLiteral("round %1: killed after write %2, the file holds %3 bytes")
                           .arg(round)
                           .arg(done)
                           .arg(left.size())));
        // The program reads it as usual.
        const QString value
            = IniFile(path).readString(QStringLiteral("info"), QStringLiteral("schoolname"), {});
        const QString before = done == 0 ? QStringLiteral("雁汀县第二中学") : iniWriterValue(done);
        QVERIFY(value == before || value == iniWriterValue(done + 1));
    }
    qInfo("killed after %.1f writes on average", writesBeforeKills / 40.0);
    const QStringList leftOver = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    qInfo("files left in the folder: %s", qPrintable(leftOver.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestInterruptedWrite)
#include "tst_interruptedwrite.moc"
