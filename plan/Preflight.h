#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class SpeechEngine;

// One check of whether this computer can sound the day's plan.
struct CheckResult
{
    enum class Level { Pass, Warning, Failure };
    QString title; // what was checked, e.g. "声音输出"
    Level level = Level::Pass;
    QString message; // one line: what was found; when not Pass, what is wrong and what to do
};

struct PreflightRequest
{
    QStringList files; // bare file names the day's plan plays (cues and voices), may repeat
    QStringList soundDirs; // where a file is looked up, in order
    QStringList customFiles; // those of `files` that belong to a custom (recorded) voice set
    bool speechChosen = false; // text to speech is the chosen voice
    SpeechEngine* speech = nullptr; // its engine; nullptr when none can speak
    QStringList folders; // folders the program must write (one that does not exist yet must be creatable)
    QDateTime now; // the program's clock now, shown beside the clock's check
};

// Runs the checks in this order, one result each: 音频服务, 声音输出 (left out when there is no server to
// ask), 声音文件, 文字转语音 (only when speech is chosen), 系统时钟, 文件夹, 屏幕保护. Blocks for a few
// seconds at most, a frozen audio server or a silent D-Bus included; meant for a worker thread.
QList<CheckResult> runPreflight(const PreflightRequest& request);

// The results that are not Pass, a line each ("title：message"); empty when all passed.
QString preflightSummary(const QList<CheckResult>& results);
