#include "platform/ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Writable as the program's own writes see it (TextFile): a folder without any write bit is read-only even
// for root. Nothing under /usr is ever written at run time (it is the system's, shared and read-only by the
// file system hierarchy), so root starting the installed program keeps its files in its own data folder too.
bool isWritableFolder(const QString& dir)
{
    const QFileInfo info(dir);
    const QString path = info.canonicalFilePath();
    if (!info.isDir() || path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/")))
        return false;
    const bool writeBit
        = info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    return writeBit && info.isWritable();
}

} // namespace

ProgramFolders::ProgramFolders(QString programDir, QString writeDir)
    : m_programDir(std::move(programDir))
    , m_writeDir(std::move(writeDir))
{
}

ProgramFolders ProgramFolders::portable(const QString& programDir)
{
    return ProgramFolders(programDir, programDir);
}

ProgramFolders ProgramFolders::decide(const QString& programDir, const QString& dataHome)
{
    if (isWritableFolder(programDir))
        return portable(programDir);
    const QString home = dataHome.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        : dataHome;
    const QString writeDir = QDir(home).filePath(QStringLiteral("lanzhong"));
    // A folder that cannot be made shows in the first write's message, as a read-only folder does.
    QDir().mkpath(writeDir);
    return ProgramFolders(programDir, writeDir);
}

QString ProgramFolders::writePath(const QString& fileName) const
{
    return QDir(m_writeDir).filePath(fileName);
}

QStringList ProgramFolders::soundDirs() const
{
    return isInstalled() ? QStringList { m_writeDir, m_programDir } : QStringList { m_programDir };
}

QString ProgramFolders::find(const QString& fileName) const
{
    for (const QString& dir : soundDirs()) {
        const QString path = QDir(dir).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return writePath(fileName);
}
