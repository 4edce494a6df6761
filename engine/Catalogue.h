#pragma once

#include "engine/Fields.h"

#include <QString>
#include <QStringList>
#include <array>

namespace Catalogue {

enum class Cue { Bell, Whistle };

// The cue sound that precedes Announcement n (1..8): the bell before 1, 4 and 6, the whistle before the
// others.
Cue cueOf(int announcement);
QString cueFile(const BroadcastFields& fields, int announcement);

// Short names of the eight Announcements, as a list of the day names them: "领取试卷" … "当众拆封".
QString shortName(int announcement);

// Default texts of the eight Announcements, with their trailing blanks as stored in a profile.
QString defaultText(int announcement);

// The seven voice sets, in the order of the voice bar and of the settings window's list.
struct VoiceSet
{
    int code; // nsound
    QString caption; // "男声普通话" ...
    QChar family; // file family letter
};
const std::array<VoiceSet, 7>& voiceSets();
// Position (0..6) of the voice set with this code, -1 for none.
int positionOfCode(int code);
int codeOfCaption(const QString& caption); // 0 when the caption names none
QString captionOfCode(int code); // empty when the code names none
constexpr int TtsCode = 8;
constexpr int FemaleCode = 3;

// "c04.wav" for family 'c' and Announcement 4.
QString fileName(QChar family, int announcement);

// Selects a voice set on the fields: nsound, s1..s8 and ftts, as a click on its radio button does.
void selectVoiceSet(BroadcastFields& fields, int code);

// Custom voice sets recorded by the user: family letter and recording template, or a null QChar for other
// codes.
QChar customFamily(int code);
QString templateOf(int code); // "000.wav", "001.wav", "002.wav"; empty for non-custom codes

} // namespace Catalogue
