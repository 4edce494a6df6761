#pragma once

#include "journal/JournalModel.h"

#include <QWidget>

class Clock;
class QDateEdit;
class QLabel;
class QTableView;

// "播放记录": a day's journal, today's when opened, kept up to date as lines are appended; the date control
// opens another day. What could not be read or written is said above the table.
class JournalWindow : public QWidget
{
    Q_OBJECT
public:
    JournalWindow(const Journal& journal, const Clock& clock, QWidget* parent = nullptr);

    void showDay(QDate day);
    void showToday();
    QDate day() const { return m_model.day(); }

    QDateEdit* DateEdit1 = nullptr;
    QLabel* Label1 = nullptr; // what was missing, unreadable or not written
    QTableView* Table1 = nullptr;

private:
    const Clock& m_clock;
    JournalModel m_model;
};
