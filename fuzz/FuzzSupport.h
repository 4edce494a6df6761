#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: print it and abort, so that libFuzzer keeps the input as a crash.
#define LZ_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace Fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One file in a private temporary folder, rewritten for every input: the parsers under test read and write
// files by path. $TMPDIR on a RAM disk keeps this fast.
class ScratchFile
{
public:
    explicit ScratchFile(const QString& name)
        : m_path(folder().filePath(name))
    {
    }

    const QString& path() const { return m_path; }

    void put(const QByteArray& content) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(m_path));
            std::abort();
        }
    }

    QByteArray content() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void remove() const { QFile::remove(m_path); }

private:
    static QTemporaryDir& folder()
    {
        static QTemporaryDir dir;
        if (!dir.isValid()) {
            std::fprintf(stderr, "no temporary folder\n");
            std::abort();
        }
        return dir;
    }

    QString m_path;
};

// The old bytes are all still there, in order, around one inserted piece.
inline bool isOneInsertion(const QByteArray& before, const QByteArray& after)
{
    if (after.size() < before.size())
        return false;
    qsizetype prefix = 0;
    while (prefix < before.size() && after[prefix] == before[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix
        && after[after.size() - 1 - suffix] == before[before.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix == before.size();
}

} // namespace Fuzz
