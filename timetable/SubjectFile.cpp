/*
 * Reads and writes the subject list file, and reads it again on every store. Lines already in the
 * file stay in their order, and only entries the file lacks are appended. m_encoding holds the
 * encoding seen on the latest read and is used for the next write. An existing file that cannot be
 * read raises ProgramError before anything is written.
 */
#include "timetable/SubjectFile.h"

#include "platform/ProgramError.h"

#include <QDir>
#include <QFileInfo>

SubjectFile::SubjectFile(QString path)
    : m_path(std::move(path))
{
}

SubjectFile SubjectFile::inFolder(const QString& programDir)
{
    return SubjectFile(QDir(programDir).filePath(QString::fromLatin1(FileName)));
}

QStringList SubjectFile::builtInList()
{
    return { QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"), QStringLiteral("物理"),
        QStringLiteral("化学"), QStringLiteral("生物"), QStringLiteral("地理"), QStringLiteral("政治"),
        QStringLiteral("历史"), QStringLiteral("艺术") };
}

bool SubjectFile::holds(const QStringList& list, const QString& subject)
{
    return list.contains(subject, Qt::CaseInsensitive);
}

QStringList SubjectFile::merged(const QStringList& fileLines, const QStringList& list)
{
    // File lines keep their order and spelling, and an entry that differs only in letter case is
    // not added again.
    QStringList result = fileLines;
    for (const QString& entry : list) {
        if (!holds(fileLines, entry))
            result << entry;
    }
    return result;
}

std::optional<QStringList> SubjectFile::load()
{
    const auto decoded = readIfPresent();
    if (!decoded)
        return std::nullopt;
    m_encoding = decoded->encoding;
    return TextFile::splitLines(decoded->text);
}

void SubjectFile::store(const QStringList& list)
{
    QStringList lines = list;
    if (const auto decoded = readIfPresent()) {
        m_encoding = decoded->encoding;
        lines = merged(TextFile::splitLines(decoded->text), list);
    }
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    TextFile::write(m_path, text, m_encoding);
}

std::optional<DecodedText> SubjectFile::readIfPresent() const
{
    // A missing file is no error: load then returns std::nullopt, and store writes the list as it
    // is.
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    QString reason;
    auto decoded = TextFile::read(m_path, &reason);
    if (!decoded) {
        // Writing over a file we could not read would lose its subjects.
        throw ProgramError(
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(m_path), reason));
    }
    return decoded;
}
