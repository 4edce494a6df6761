#pragma once

#include <QString>

// The checks that run on every change the user makes to an hour, minute or duration box.
enum class TimeBox { Hour, Minute, Duration };

struct CheckVerdict
{
    // Empty when the text is accepted; otherwise the message to show.
    QString message;
    // The text the box gets after a refusal.
    QString resetText;

    bool accepted() const { return message.isEmpty(); }
};

namespace SlotChecks {

QString notANumberMessage(); // "只能输入数字！"
QString outOfRangeMessage(); // "输入的时间不符合要求！"

// An empty text is accepted (the slot is simply out of use). A text that is not an integer is refused with
// the first message and emptied; a value out of range with the second, and the box is emptied (a minute box
// shows "00"). Accepted values are never reformatted.
CheckVerdict check(TimeBox box, const QString& text);

} // namespace SlotChecks
