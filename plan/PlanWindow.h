#pragma once

#include "plan/PlanModel.h"
#include "plan/PreflightRun.h"

#include <QWidget>
#include <functional>

class ExamRun;
class MessageService;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

// "今日播放计划": every sounding of today in order, kept up to date while shown (the timetable, voice,
// settings, files and the clock all change it), with "打印" (PDF), "导出" (CSV), "开考前检查" and "试音".
class PlanWindow : public QWidget
{
    Q_OBJECT
public:
    // `folders`: those the program writes besides its sounds (the journal's), for the check.
    PlanWindow(ExamRun& run, MessageService& messages, QStringList folders, QWidget* parent = nullptr);

    // Recomputes the plan now.
    void refresh();
    // The check's results, as they are shown.
    void showChecks(const QList<CheckResult>& results);

    QLabel* Label1 = nullptr; // title, date and what stops the plan
    QTableView* Table1 = nullptr; // the plan
    QPushButton* Button1 = nullptr; // "打印"
    QPushButton* Button2 = nullptr; // "导出"
    QPushButton* Button3 = nullptr; // "开考前检查"
    QPushButton* Button4 = nullptr; // "试音"
    QLabel* Label2 = nullptr; // what the check or the sound test is doing
    QTableWidget* Table2 = nullptr; // the check's results

protected:
    void showEvent(QShowEvent* event) override;

private:
    void soundTest();
    // "打印" and "导出": the plan as it is now, to a file the user names.
    void save(const QString& suffix, const QString& filter, const std::function<void(const QString&)>& write);

    ExamRun& m_run;
    MessageService& m_messages;
    PlanModel m_model;
    PreflightRun m_check;
    QTimer* m_idleRefresh = nullptr;
    int m_soundTest = -1; // the sound test's queue item, while it plays
};
