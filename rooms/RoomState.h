#pragma once

#include <QByteArray>
#include <QString>

struct BroadcastFields;

// What a room's page needs to show the countdown screen, as one compact JSON object: the title, the day's
// exams as the screen lists them ("summary"), the countdown's mode ("exam", "next" or "over") with the second
// of day it runs to ("target") and the seconds its bar stands for ("whole"), the captions and the point at
// which the next start turns "soon" ("soon"), the slogans, and the notice of missed Announcements. The time
// is not in it: each event stamps its own.
QByteArray roomState(const BroadcastFields& fields, const QString& title, const QString& notice);
