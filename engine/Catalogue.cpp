/*
 * Maps Announcement numbers 1..8 onto members of BroadcastFields and holds the fixed tables: short
 * names, default texts and the seven voice sets. Two pointer-to-member tables let text(n) and
 * file(n) reach str01..str08 and s1..s8 by number. selectVoiceSet looks a code up in voiceSets()
 * and rewrites nsound, all eight file names and ftts from that set. The custom codes 2, 4 and 7
 * also have a family letter and a recording template.
 */
#include "engine/Catalogue.h"

namespace {

// Entry n-1 is the member for Announcement n. text(n) and file(n) do not check n, so callers keep
// it within 1..8.
QString BroadcastFields::*const textMembers[8] = {
    &BroadcastFields::str01,
    &BroadcastFields::str02,
    &BroadcastFields::str03,
    &BroadcastFields::str04,
    &BroadcastFields::str05,
    &BroadcastFields::str06,
    &BroadcastFields::str07,
    &BroadcastFields::str08,
};
QString BroadcastFields::*const fileMembers[8] = {
    &BroadcastFields::s1,
    &BroadcastFields::s2,
    &BroadcastFields::s3,
    &BroadcastFields::s4,
    &BroadcastFields::s5,
    &BroadcastFields::s6,
    &BroadcastFields::s7,
    &BroadcastFields::s8,
};

} // namespace

const QString& BroadcastFields::text(int n) const
{
    // text(3), for example, reads textMembers[2], which is str03.
    return this->*textMembers[n - 1];
}
QString& BroadcastFields::text(int n)
{
    return this->*textMembers[n - 1];
}
const QString& BroadcastFields::file(int n) const
{
    return this->*fileMembers[n - 1];
}
QString& BroadcastFields::file(int n)
{
    return this->*fileMembers[n - 1];
}

namespace Catalogue {

Cue cueOf(int announcement)
{
    // Every other number gets the whistle, including numbers outside 1..8.
    return (announcement == 1 || announcement == 4 || announcement == 6) ? Cue::Bell : Cue::Whistle;
}

QString cueFile(const BroadcastFields& fields, int announcement)
{
    // s0 is the bell's file and s00 the whistle's; ExamRun starts them as ringing.wav and
    // whistling.wav.
    return cueOf(announcement) == Cue::Bell ? fields.s0 : fields.s00;
}

QString shortName(int announcement)
{
    static const QString names[8] = {
        QStringLiteral("领取试卷"),
        QStringLiteral("进入考场"),
        QStringLiteral("分发试卷"),
        QStringLiteral("考试开始"),
        QStringLiteral("最后十五分钟"),
        QStringLiteral("停止答题"),
        QStringLiteral("迟到考生不得入场"),
        QStringLiteral("当众拆封"),
    };
    Q_ASSERT(announcement >= 1 && announcement <= 8);
    return names[announcement - 1];
}

QString defaultText(int announcement)
{
    static const QString texts[8] = {
        QStringLiteral("请监考老师到考务办公室领取试卷"),
        QStringLiteral("监考老师组织考生进入考室 "),
        QStringLiteral("请监考老师分发试卷  "),
        QStringLiteral("考试开始，考生开始答题"),
        QStringLiteral("本堂考试还剩最后十五分钟 "),
        QStringLiteral("考生停止答题"),
        QStringLiteral("迟到考生不得入场"),
        QStringLiteral("请监考老师当众拆封试卷"),
    };
    Q_ASSERT(announcement >= 1 && announcement <= 8);
    return texts[announcement - 1];
}

const std::array<VoiceSet, 7>& voiceSets()
{
    // Positions follow display order, not code order: code 2 sits at position 3 and code 8 at
    // position 6.
    static const std::array<VoiceSet, 7> sets = { {
        { 1, QStringLiteral("男声普通话"), QLatin1Char('a') },
        { 3, QStringLiteral("女声普通话"), QLatin1Char('c') },
        { 5, QStringLiteral("电脑合成语音"), QLatin1Char('e') },
        { 2, QStringLiteral("自定义语音一"), QLatin1Char('b') },
        { 4, QStringLiteral("自定义语音二"), QLatin1Char('d') },
        { 7, QStringLiteral("自定义语音三"), QLatin1Char('f') },
        // Text to speech keeps family d's names; they are never played while ftts is on.
        { 8, QStringLiteral("文字转语音(tts)"), QLatin1Char('d') },
    } };
    return sets;
}

int positionOfCode(int code)
{
    const auto& sets = voiceSets();
    // A linear search where the first match wins.
    for (int i = 0; i < int(sets.size()); ++i) {
        if (sets[i].code == code)
            return i;
    }
    return -1;
}

int codeOfCaption(const QString& caption)
{
    for (const auto& set : voiceSets()) {
        if (set.caption == caption)
            return set.code;
    }
    // No voice set has code 0, so 0 cannot be confused with a real set.
    return 0;
}

QString captionOfCode(int code)
{
    const int pos = positionOfCode(code);
    return pos < 0 ? QString() : voiceSets()[pos].caption;
}

QString fileName(QChar family, int announcement)
{
    // The number is padded to two digits with '0', so family 'f' and Announcement 7 give
    // "f07.wav".
    return QStringLiteral("%1%2.wav").arg(family).arg(announcement, 2, 10, QLatin1Char('0'));
}

void selectVoiceSet(BroadcastFields& fields, int code)
{
    const int pos = positionOfCode(code);
    // An unknown code leaves every field as it was.
    if (pos < 0)
        return;
    const VoiceSet& set = voiceSets()[pos];
    fields.nsound = set.code;
    for (int n = 1; n <= 8; ++n)
        fields.file(n) = fileName(set.family, n);
    // Only code 8 turns speech on; every other set turns it off.
    fields.ftts = set.code == TtsCode;
}

QChar customFamily(int code)
{
    // These letters match the families of codes 2, 4 and 7 in voiceSets(). DayPlan tests the
    // result with isNull() to tell a custom voice from the others.
    switch (code) {
    case 2:
        return QLatin1Char('b');
    case 4:
        return QLatin1Char('d');
    case 7:
        return QLatin1Char('f');
    default:
        return QChar();
    }
}

QString templateOf(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("000.wav");
    case 4:
        return QStringLiteral("001.wav");
    case 7:
        return QStringLiteral("002.wav");
    default:
        return QString();
    }
}

} // namespace Catalogue
