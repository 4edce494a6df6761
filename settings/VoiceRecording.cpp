/*
 * Turns a settings-window player's tag and voice set into the WAV file it records into and the
 * template it starts from, formats the play/record status line, and starts a recording. Only
 * start() has side effects: it stops and closes the player, checks the template, then has the
 * player copy the template over the target and begin recording. On a failure, whether it is found
 * at once or reported later by recordingFailed, the player is reopened on the file it had before.
 * The helpers in the unnamed namespace read a whole file and reopen a player only when it had a
 * file name.
 */
#include "settings/VoiceRecording.h"

#include "engine/Catalogue.h"
#include "platform/MediaPlayer.h"
#include "platform/WavFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace VoiceRecording {

namespace {

    std::optional<QByteArray> readAll(const QString& path)
    {
        // A missing file and an unreadable file both give nullopt, so callers cannot tell them
        // apart; an empty file that opens gives an empty array, not nullopt.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void reopen(MediaPlayer& player, const QString& path)
    {
        // A player that had nothing open stays closed instead of being asked to open an empty
        // path.
        if (!path.isEmpty())
            player.open(path);
    }

} // namespace

QString instructionsFile()
{
    return QStringLiteral("beforeexam.wav");
}

QString instructionsTemplate()
{
    return QStringLiteral("000.wav");
}

QString targetOf(int tag, int nsound)
{
    // The instructions tag is checked first, so it records into its fixed file under every voice
    // set, including those with no custom family.
    if (tag == InstructionsTag)
        return instructionsFile();
    const QChar family = Catalogue::customFamily(nsound);
    // A target exists only when Catalogue::customFamily gives a non-null family and the tag is in
    // 1..8; tag 9, tag 0, or a voice set without a family all give an empty string.
    if (family.isNull() || tag < 1 || tag > 8)
        return QString();
    return Catalogue::fileName(family, tag);
}

QString templateOf(int tag, int nsound)
{
    if (tag == InstructionsTag)
        return instructionsTemplate();
    // The template is empty exactly when the target is empty, so a caller can test either one.
    return targetOf(tag, nsound).isEmpty() ? QString() : Catalogue::templateOf(nsound);
}

QString statusText(bool recording, qint64 positionMs, qint64 lengthMs)
{
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const auto clock = [&](qint64 ms) {
        // Whole seconds only, and minutes are not capped: 75500 ms gives "01:15", and 6000000 ms
        // gives "100:00", because the width of 2 only pads with zeros.
        const qint64 s = ms / 1000;
        return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
    };
    return (recording ? QStringLiteral("录音中...") : QStringLiteral("播放中...")) + QLatin1Char('\n')
        + clock(positionMs) + QStringLiteral("/ ") + clock(lengthMs);
}

bool start(MediaPlayer& player, const QString& templatePath, const QString& target, QString* error)
{
    // Captured before close(), because after close the player no longer reports the old name that
    // fail() must reopen.
    const QString previous = player.fileName();
    player.stop();
    player.close();
    // Every early exit goes through fail, so the error text is set (when asked for) and the
    // previous file is reopened in one place.
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        reopen(player, previous);
        return false;
    };

    // Everything that can be checked is checked before the target is touched.
    const QString templateName = QFileInfo(templatePath).fileName();
    const std::optional<QByteArray> templateBytes = readAll(templatePath);
    QString reason;
    // The template must exist and parse as WAV before openCopy runs, so a bad template never
    // overwrites the target.
    if (!templateBytes || !WavFile::parse(*templateBytes, &reason)) {
        return fail(QStringLiteral("录音模板文件“%1”%2，无法录音。原有的声音文件没有改变。")
                        .arg(templateName,
                            templateBytes ? QStringLiteral("已损坏（%1）").arg(reason)
                                          : QStringLiteral("不存在或无法读取")));
    }
    // The target is written only once the input delivers: a recording that cannot start leaves it as it was,
    // and the player goes back to the file it had open.
    if (!player.openCopy(*templateBytes, target, &reason) || !player.startRecording(&reason))
        return fail(reason);
    // pending is a child of the player, so it cannot outlive it, and it is the context of both
    // connections below. Whichever signal comes first schedules its deletion with deleteLater, and
    // that drops both connections, so a later failure does not reopen the old file after a mode
    // change.
    auto* const pending = new QObject(&player);
    QObject::connect(&player, &MediaPlayer::modeChanged, pending, [pending] { pending->deleteLater(); });
    // previous is captured by value, so the reopen uses the name from before this start even if
    // the player opens other files in the meantime.
    QObject::connect(&player, &MediaPlayer::recordingFailed, pending, [&player, previous, pending] {
        pending->deleteLater();
        reopen(player, previous);
    });
    // True means only that recording began; a failure after this point comes as recordingFailed,
    // and the handler above deals with it.
    return true;
}

} // namespace VoiceRecording
