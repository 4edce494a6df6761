/*
 * Turns one Announcement's outcome into journal text and fills in what it says and sounds from the
 * broadcast fields.
 */
#include "engine/AnnouncementRecord.h"

#include "engine/Catalogue.h"
#include "engine/Fields.h"

#include <QStringList>

QString AnnouncementRecord::result() const
{
    switch (outcome) {
    case PlayOutcome::Heard:
        return replay ? QStringLiteral("重播") : QStringLiteral("已播放");
    case PlayOutcome::Cut:
        return QStringLiteral("被打断");
    case PlayOutcome::NotHeard:
        break;
    }
    // Only NotHeard reaches here, its reason appended.
    return QStringLiteral("未能播出：") + reason;
}

QString AnnouncementRecord::summary() const
{
    QStringList parts { clockText(dueMinute) };
    // A blank subject is left out of the line.
    if (!subject.trimmed().isEmpty())
        parts << subject.trimmed();
    parts << Catalogue::shortName(announcement) << result();
    return parts.join(QLatin1Char(' '));
}

QString AnnouncementRecord::clockText(int minute)
{
    // Example: minute 485 gives "08:05".
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

void AnnouncementRecord::describe(const BroadcastFields& fields)
{
    const int n = announcement;
    // With speech on, the text is the spoken text and the voice is SpeechVoice; otherwise the
    // default text and the configured file. A cue is named only when fringing is set.
    text = (fields.ftts ? fields.text(n) : Catalogue::defaultText(n)).trimmed();
    cue = fields.fringing ? Catalogue::cueFile(fields, n) : QString();
    voice = fields.ftts ? SpeechVoice : fields.file(n);
}
