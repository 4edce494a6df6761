#pragma once

#include "platform/WavFile.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Decoded sounds of the program's folder, kept in memory so that a due Announcement starts at once.
// A file that is missing or cannot be read yields the built-in default sound, as the platform call would.
class SoundLibrary {
public:
    explicit SoundLibrary(QString programDir);

    // The decoded sound of a bare file name; re-read when the file changed on disk (e.g. after a recording).
    PcmSound sound(const QString& fileName);
    // Decodes ahead of time (at Start and on voice changes).
    void prefetch(const QStringList& fileNames);

    static const PcmSound& defaultSound();

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        PcmSound sound;
    };
    QString m_dir;
    QHash<QString, Entry> m_cache;
};
