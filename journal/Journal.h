#pragma once

#include "engine/AnnouncementRecord.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ExamRun;

// Rows read from CSV text, and what could not be read (empty when everything could).
struct CsvTable
{
    QList<QStringList> rows;
    QString error;
};

// One day's journal as the window shows it: the file's lines (header excluded), then the lines this run could
// not write; message says what was missing, unreadable or unwritten (empty when nothing was).
struct JournalDay
{
    QList<QStringList> rows;
    QString message;
};

// The journal: one file per day, "<folder>/YYYY-MM-DD.csv", one line appended per Announcement as it ends.
// Each line goes to disk (fsync) before append() returns, so a crash or power cut loses at most the line
// being written. A file is never rewritten: lines are only ever added after what it holds, whatever that is.
// When a line cannot be written the run goes on; the line stays in memory so the window still shows it.
class Journal : public QObject
{
    Q_OBJECT
public:
    static inline const QStringList Header = { QStringLiteral("日期"), QStringLiteral("计划时间"),
        QStringLiteral("场次"), QStringLiteral("科目"), QStringLiteral("指令"), QStringLiteral("指令内容"),
        QStringLiteral("提示音"), QStringLiteral("语音"), QStringLiteral("开始"), QStringLiteral("结束"),
        QStringLiteral("结果") };
    enum Column { Date, Due, Slot, Subject, Announcement, Text, Cue, Voice, Start, End, Result };

    explicit Journal(const QString& folder, QObject* parent = nullptr);

    QString folder() const { return m_folder; }
    QString filePath(QDate day) const;

    // Writes the record's line to its day's file; on failure emits writeFailed() once until a line is written
    // again.
    void append(const AnnouncementRecord& record);
    // Appends every Announcement of the run as it ends. After the run's next sound has started, not before:
    // the disk never holds up an Announcement.
    void follow(const ExamRun& run);
    JournalDay read(QDate day) const;

    static QStringList fields(const AnnouncementRecord& record);
    // One CSV line, RFC 4180 quoting, ended by CR LF, in UTF-8.
    static QByteArray formatLine(const QStringList& fields);
    // RFC 4180 rows of text whatever it holds: a malformed row is skipped and named in error, and reading
    // goes on at the line after the one it started on.
    static CsvTable parse(QStringView text);

signals:
    void appended(const AnnouncementRecord& record);
    void writeFailed(const QString& message);

private:
    QString write(const QString& path, const QByteArray& line) const;

    struct Kept
    {
        AnnouncementRecord record;
        bool written = false;
    };
    QString m_folder;
    QList<Kept> m_kept; // the records of the latest day appended
    QString m_failedPath; // the file whose failure was last reported; empty once a line is written again
};
