#pragma once

#include "platform/TextFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// The subject list file "subject.txt" in the program's folder: one subject a line, every line ended by CR LF,
// written back in the encoding it was read in.
class SubjectFile
{
public:
    static constexpr const char* FileName = "subject.txt";

    explicit SubjectFile(QString path);
    static SubjectFile inFolder(const QString& programDir);

    const QString& path() const { return m_path; }

    // The list a subject box offers when there is no file.
    static QStringList builtInList();
    // Entries compare as whole texts without regard to letter case; an empty text matches only an empty
    // entry.
    static bool holds(const QStringList& list, const QString& subject);
    // The file's lines in their order, then the entries of list that the file lacks.
    static QStringList merged(const QStringList& fileLines, const QStringList& list);

    // The file's lines, or std::nullopt when there is no file. Remembers the file's encoding for later
    // writes. Throws ProgramError when the file exists but cannot be read.
    std::optional<QStringList> load();
    // Replaces the file with list merged into its current lines, so that subjects another box learned
    // meanwhile are not lost. Keeps the file's encoding (the one load() saw if the file has gone since; GBK
    // for a new file). Throws ProgramError, leaving the file as it was, when it cannot be read or written.
    void store(const QStringList& list);

private:
    std::optional<DecodedText> readIfPresent() const;

    QString m_path;
    TextEncoding m_encoding = TextEncoding::Gbk;
};
