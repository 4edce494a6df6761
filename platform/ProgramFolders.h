#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps the files it writes and where it looks for its sounds, decided once at start.
// Portable: the program's own folder is writable (a copy on a USB stick, the build folder) and holds
// everything, as it always has. Installed: the folder is not writable (a package under /usr), so what the
// program writes (auto.ini, subject.txt, 考试须知.txt, recordings ...) goes to the user's data folder, and
// sounds are looked up there first, then beside the program: a recording replaces a supplied voice for that
// user only.
class ProgramFolders
{
public:
    // One folder for everything.
    static ProgramFolders portable(const QString& programDir);
    // Portable when `programDir` is writable, else installed with `dataHome`/lanzhong as the write folder
    // (created). `dataHome` defaults to $XDG_DATA_HOME, i.e. ~/.local/share.
    static ProgramFolders decide(const QString& programDir, const QString& dataHome = QString());

    bool isInstalled() const { return m_writeDir != m_programDir; }
    // The folder of the program and its supplied sounds.
    const QString& programDir() const { return m_programDir; }
    // The folder that receives every file the program writes.
    const QString& writeDir() const { return m_writeDir; }
    QString writePath(const QString& fileName) const;
    // The write folder, then the program folder when it differs.
    QStringList soundDirs() const;
    // The first of soundDirs() that holds `fileName`; the path in the write folder when none does.
    QString find(const QString& fileName) const;

private:
    ProgramFolders(QString programDir, QString writeDir);

    QString m_programDir;
    QString m_writeDir;
};
