#pragma once

#include "platform/TextFile.h"

#include <QString>

// The bytes of an INI file in memory, with the reads and the write of IniFile (which loads its file before
// each and saves it after a write). Bytes in any of the text encodings; a write keeps theirs (none yet: GBK).
class IniDocument
{
public:
    explicit IniDocument(QByteArray bytes = {});

    const QByteArray& bytes() const { return m_bytes; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool sectionExists(const QString& section) const;
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QByteArray m_bytes;
};

// An INI file with the Windows private-profile semantics: every read re-reads the file and every write
// rewrites it at once, with no cache, so two objects on one file always agree. Section and key names match
// without regard to case; values lose surrounding blanks and one pair of enclosing quotes; other lines,
// comments and order are kept; a new key goes to the end of its section, a new section to the end of the
// file. Writes replace the file atomically and keep its encoding (a new file is GBK).
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal with optional sign, or "0x" hexadecimal; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer; every value but 0 is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    // A section exists when it holds at least one key.
    bool sectionExists(const QString& section) const;

    // Each throws ProgramError("Unable to write to <path>") when the file cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Files larger than this are not parsed (read as empty) and refused for writing.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    QString m_path;
};
