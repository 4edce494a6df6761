/*
 * Test doubles for messages and time: FakeMessages stores each message by kind and also in one
 * combined list in call order, and FakeClock returns a stored moment that changes only through set
 * or advance.
 */
#pragma once

#include "platform/Clock.h"
#include "platform/MessageService.h"

#include <QStringList>

// Records every message instead of showing a box.
class FakeMessages final : public MessageService
{
public:
    void inform(const QString& text) override
    {
        informs << text;
        all << text;
    }
    void error(const QString& text) override
    {
        errors << text;
        all << text;
    }
    void clear()
    {
        informs.clear();
        errors.clear();
        all.clear();
    }

    QStringList informs;
    QStringList errors;
    QStringList all;
};

// A clock that only moves when told to.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 6, 7), QTime(7, 0)))
        : current(std::move(start))
    {
    }
    QDateTime now() const override { return current; }
    // Keeps the date and replaces only the time of day.
    void set(const QTime& time) { current.setTime(time); }
    // Crosses midnight into the next date: 23:59:50 advanced by 20000 ms becomes 00:00:10 the next
    // day.
    void advance(qint64 ms) { current = current.addMSecs(ms); }

    QDateTime current;
};
