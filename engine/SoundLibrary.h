#pragma once

#include "platform/WavFile.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Decoded sounds, kept in memory so that a due Announcement starts at once. A name is looked up in the given
// folders in order (the user's data folder before the program's when installed), so a recording there wins.
// A file that is missing or cannot be read yields the built-in default sound, as the platform call would.
class SoundLibrary
{
public:
    explicit SoundLibrary(QStringList dirs);

    enum class State { Found, Missing, Unreadable };
    struct Lookup
    {
        PcmSound sound; // the default sound unless Found
        State state = State::Found;
    };

    // The decoded sound of a bare file name; re-read when the file changed on disk (e.g. after a recording).
    PcmSound sound(const QString& fileName) { return find(fileName).sound; }
    // As sound(), saying whether the default sound stands in for the file.
    Lookup find(const QString& fileName);
    // Decodes ahead of time (at Start and on voice changes).
    void prefetch(const QStringList& fileNames);

    static const PcmSound& defaultSound();

private:
    struct Entry
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        Lookup found;
    };
    QStringList m_dirs;
    QHash<QString, Entry> m_cache;
};
