/*
 * Builds the state sent to every room page as one JSON object. It holds the title, the exam
 * summary, the countdown's mode, target and span, the captions, the slogans and the notice.
 * Compact output keeps the object on one line, so RoomServer sends it as a single SSE "data:"
 * line.
 */
#include "rooms/RoomState.h"

#include "countdown/CountdownRefresh.h"
#include "countdown/Slogans.h"
#include "engine/Fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// DayOver, and any value outside the three listed, gives "over".
QString modeName(CountdownMode mode)
{
    switch (mode) {
    case CountdownMode::ExamInProgress:
        return QStringLiteral("exam");
    case CountdownMode::NextExam:
        return QStringLiteral("next");
    case CountdownMode::DayOver:
        break;
    }
    return QStringLiteral("over");
}

} // namespace

QByteArray roomState(const BroadcastFields& fields, const QString& title, const QString& notice)
{
    // Keyed by the same words modeName() returns, with "soon" added.
    const QJsonObject captions {
        { QStringLiteral("exam"), CountdownRefresh::captionExamEnds() },
        { QStringLiteral("next"), CountdownRefresh::captionNextExam() },
        { QStringLiteral("soon"), CountdownRefresh::captionExamSoon() },
        { QStringLiteral("over"), CountdownRefresh::captionDayOver() },
    };
    const QJsonObject state {
        { QStringLiteral("title"), title },
        { QStringLiteral("summary"), summaryLines(fields.subject) },
        { QStringLiteral("mode"), modeName(CountdownRefresh::mode(fields)) },
        { QStringLiteral("target"), CountdownRefresh::targetSecond(fields) },
        { QStringLiteral("whole"), CountdownRefresh::wholeSeconds(fields.totaltime) },
        { QStringLiteral("soon"), CountdownRefresh::SoonSeconds },
        { QStringLiteral("captions"), captions },
        { QStringLiteral("slogans"), QJsonArray::fromStringList(Slogans::all()) },
        { QStringLiteral("notice"), notice },
    };
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}
