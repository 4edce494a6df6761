#pragma once

#include "e2e/ProgramRun.h"
#include "engine/SoundLibrary.h"
#include "platform/EspeakSpeech.h"
#include "support/MonitorRecording.h"

#include <QDir>
#include <QTest>

// Checks what the audio server heard during a run against what the program says it sounded.
namespace Hearing {

// Every sound a run may play: the supplied WAV files (of the build, or of `soundDir`), the default sound that
// stands in for a missing one, and the given texts as the program's speech engine speaks them ("speech:" and
// the text). One engine renders the texts in the order given: give them in the order the program speaks them,
// as each rendering depends on the one before.
inline QList<SoundMeasure::Reference> references(
    const QStringList& spokenTexts = {}, const QString& soundDir = QStringLiteral(LZ_BIN_DIR))
{
    QList<SoundMeasure::Reference> result;
    const QDir bin(soundDir);
    for (const QString& name : bin.entryList({ QStringLiteral("[ace]0?.wav"), QStringLiteral("ringing.wav"),
                                                 QStringLiteral("whistling.wav") },
             QDir::Files))
        result.append({ name, WavFile::readPcm(bin.filePath(name)).value_or(PcmSound {}) });
    result.append({ QStringLiteral("default"), SoundLibrary::defaultSound() });
    EspeakSpeech speech;
    for (const QString& text : spokenTexts)
        result.append({ QStringLiteral("speech:") + text, speech.synthesize(text).value_or(PcmSound {}) });
    return result;
}

// Records the audio server while the program runs, launched with its wall clock at `launch`, until it has
// left. False when it could not be launched or did not end in time.
inline bool recordRun(ProgramRun& run, const QTime& launch, MonitorRecording& recording, PcmSound& heard)
{
    if (!recording.start() || !run.start(launch))
        return false;
    const bool ended = run.waitForExit();
    QTest::qWait(300); // the last sound's tail
    heard = recording.stop();
    return ended;
}

inline QStringList names(const QList<SoundMeasure::HeardSound>& heard)
{
    QStringList result;
    for (const SoundMeasure::HeardSound& sound : heard)
        result << sound.name;
    return result;
}

// The recording holds `expected` and nothing else, in order; the first sound begins at the start of `minute`
// on the program's clock; and the sounds follow each other as the program's steps of that minute did. A test
// calls this and then checks QTest::currentTestFailed().
inline void verifyHeard(const ProgramRun& run, const MonitorRecording& recording, const PcmSound& heard,
    const QList<SoundMeasure::Reference>& references, const QStringList& expected, const QTime& minute)
{
    const QList<SoundMeasure::HeardSound> found = SoundMeasure::identify(heard, references);
    for (const SoundMeasure::HeardSound& sound : found)
        qInfo("heard %s at %.2f s (fit %.3f)", qPrintable(sound.name), sound.onsetSeconds, sound.correlation);
    QCOMPARE(names(found), expected);
    if (expected.isEmpty())
        return;

    // The recording's clock is known to a few hundred milliseconds (its stream starts late).
    const QDateTime firstOnset
        = run.programTime(recording.startedAt().addMSecs(qRound64(found.first().onsetSeconds * 1000)));
    const qint64 late = QDateTime(firstOnset.date(), minute).msecsTo(firstOnset);
    qInfo("first sound heard %lld ms after %s began", late,
        qPrintable(minute.toString(QStringLiteral("HH:mm"))));
    QVERIFY2(late > -600 && late < 1500,
        qPrintable(QStringLiteral("first sound %1 ms after the minute").arg(late)));

    QList<ProgramStep> steps;
    for (const ProgramStep& step : run.steps()) {
        if (step.wallClock.hour() == minute.hour() && step.wallClock.minute() == minute.minute())
            steps << step;
    }
    QCOMPARE(steps.size(), found.size());
    for (qsizetype i = 1; i < found.size(); ++i) {
        const double heardGap = found.at(i).onsetSeconds - found.first().onsetSeconds;
        const double stepGap = (steps.at(i).sinceLaunchMs - steps.first().sinceLaunchMs) / 1000.0;
        QVERIFY2(qAbs(heardGap - stepGap) < 0.3,
            qPrintable(QStringLiteral("%1 heard %2 s after the first, started %3 s after it")
                           .arg(found.at(i).name)
                           .arg(heardGap)
                           .arg(stepGap)));
    }
}

} // namespace Hearing
