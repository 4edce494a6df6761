/*
 * Finds a sound by bare file name in the folders in their given order, decodes it through WavFile
 * and caches the result per name with the path, modification time and size it came from. sound()
 * and prefetch() both go through find(), so a prefetch fills the same cache. A missing file is
 * never cached and is searched for again on each call.
 */
#include "engine/SoundLibrary.h"

#include <QFileInfo>
#include <cmath>

SoundLibrary::SoundLibrary(QStringList dirs)
    : m_dirs(std::move(dirs))
{
}

const PcmSound& SoundLibrary::defaultSound()
{
    // A short two-note chime, standing in for a sound file that is missing or unreadable.
    static const PcmSound chime = [] {
        PcmSound sound;
        sound.sampleRate = 22050;
        sound.channels = 1;
        // 22050 × 6 / 10 = 13230 frames, 0.6 s, at two bytes per mono 16-bit sample.
        const int frames = sound.sampleRate * 6 / 10;
        sound.samples.resize(frames * 2);
        auto* out = reinterpret_cast<qint16*>(sound.samples.data());
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / sound.sampleRate;
            const double frequency = t < 0.25 ? 880.0 : 660.0;
            const double local = t < 0.25 ? t : t - 0.25;
            // Each note fades in over 5 ms (local × 200 reaches 1 at 0.005 s) and then decays as
            // exp(−9·local); at 0.25 s the second note restarts the envelope.
            const double envelope = std::exp(-local * 9.0) * std::min(1.0, local * 200.0);
            out[i] = qint16(std::lround(12000.0 * envelope * std::sin(2 * M_PI * frequency * t)));
        }
        return sound;
    }();
    return chime;
}

SoundLibrary::Lookup SoundLibrary::find(const QString& fileName)
{
    QFileInfo info;
    for (const QString& dir : std::as_const(m_dirs)) {
        info.setFile(dir + QLatin1Char('/') + fileName);
        if (info.isFile())
            break;
    }
    if (!info.isFile())
        return { defaultSound(), State::Missing };
    auto it = m_cache.find(fileName);
    // The path must also match, so a file newly placed in an earlier folder replaces the cached
    // one.
    if (it != m_cache.end() && it->path == info.filePath() && it->modified == info.lastModified()
        && it->size == info.size())
        return it->found;
    const auto decoded = WavFile::readPcm(info.filePath());
    const bool usable = decoded && !decoded->isEmpty();
    const Entry entry { info.filePath(), info.lastModified(), info.size(),
        { usable ? *decoded : defaultSound(), usable ? State::Found : State::Unreadable } };
    // Unreadable results are cached too, so a broken file is decoded again only after it changes.
    m_cache.insert(fileName, entry);
    return entry.found;
}

void SoundLibrary::prefetch(const QStringList& fileNames)
{
    for (const QString& name : fileNames)
        sound(name);
}
