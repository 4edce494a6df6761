#pragma once

#include <QString>

class MediaPlayer;

// Recording the custom voices and the exam instructions in the settings window's players.
namespace VoiceRecording {

// The instructions player's Tag; the row players carry their Announcement's number.
inline constexpr int InstructionsTag = 10;
QString instructionsFile(); // "beforeexam.wav"
QString instructionsTemplate(); // "000.wav"

// The file a player records into with voice set nsound: the custom family's file of Announcement `tag`
// ("d03.wav"), "beforeexam.wav" for the instructions player; empty when that voice set records nothing.
QString targetOf(int tag, int nsound);
// The template a recording into targetOf(tag, nsound) starts from; empty likewise.
QString templateOf(int tag, int nsound);

// The status label while a player plays or records: "录音中..." or "播放中...", a line break, then
// position/ length as "mm:ss/ mm:ss" in whole seconds.
QString statusText(bool recording, qint64 positionMs, qint64 lengthMs);

// Starts `player` recording into `target` after the sound of `templatePath`; a copy of the template replaces
// the target as soon as the input delivers. When the template is missing or broken, false with the message in
// *error; when the recording then cannot start, the player reports it with recordingFailed(). Either way the
// target is left as it was and the player is back on the file it had open.
bool start(MediaPlayer& player, const QString& templatePath, const QString& target, QString* error);

} // namespace VoiceRecording
