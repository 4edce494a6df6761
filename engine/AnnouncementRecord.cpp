#include "engine/AnnouncementRecord.h"

QString AnnouncementRecord::result() const
{
    switch (outcome) {
    case PlayOutcome::Heard: return replay ? QStringLiteral("重播") : QStringLiteral("已播放");
    case PlayOutcome::Cut: return QStringLiteral("被打断");
    case PlayOutcome::NotHeard: break;
    }
    return QStringLiteral("未能播出：") + reason;
}
