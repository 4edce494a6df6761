/*
 * Keeps a daily CSV log of ended announcements and reads a day back for display. append() turns a
 * record into fields, formats them as one CSV line and has write() add it to that day's file. It
 * keeps the current day's records in m_kept, each marked with whether it reached disk. read()
 * parses the file with parse(), keeps the rows shaped like the header, adds the unwritten records
 * and gathers problem messages. m_failedPath limits reports, so a failing file is reported once
 * until a write succeeds.
 */
#include "journal/Journal.h"

#include "engine/ExamRun.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written before the header of a new or empty file, and stripped before decoding when reading.
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString clockTime(const QDateTime& time)
{
    // An invalid time gives an empty field.
    return time.isValid() ? time.time().toString(QStringLiteral("HH:mm:ss.zzz")) : QString();
}

QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    // Only the end is trimmed; leading and inner whitespace stay in the field.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// "第2、5、9行" for the first few, "…等共N行" when there are more.
QString lineList(const QList<int>& lines)
{
    QStringList shown;
    // Example: lines {2,5,9,12,15,20} show the first five numbers and then add the total of 6.
    for (int line : lines.first(std::min<qsizetype>(lines.size(), 5)))
        shown << QString::number(line);
    QString text = QStringLiteral("第%1行").arg(shown.join(QStringLiteral("、")));
    if (lines.size() > shown.size())
        text += QStringLiteral("等共%1行").arg(lines.size());
    return text;
}

// A new file's name reaches the disk only when its folder is synced too.
void syncFolder(const QString& folder)
{
    // Opened read-only as a directory only to fsync it; failure is ignored, as the line itself is
    // already synced.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Journal::Journal(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
}

void Journal::follow(const ExamRun& run)
{
    // Queued, so the line is written later from the event loop rather than inside the emitting
    // call.
    connect(&run, &ExamRun::announcementEnded, this, &Journal::append, Qt::QueuedConnection);
}

QString Journal::filePath(QDate day) const
{
    return QDir(m_folder).filePath(day.toString(Qt::ISODate) + QStringLiteral(".csv"));
}

void Journal::append(const AnnouncementRecord& record)
{
    // Compared with the first kept record's date, so any change of date, forward or back, starts
    // the list over.
    if (!m_kept.isEmpty() && m_kept.first().record.date != record.date)
        m_kept.clear();
    const QString path = filePath(record.date);
    const QString error = write(path, formatLine(fields(record)));
    // Kept even when written; read() uses the flag to add only the unwritten ones.
    m_kept.append({ record, error.isEmpty() });
    if (error.isEmpty()) {
        m_failedPath.clear();
    } else if (m_failedPath != path) {
        m_failedPath = path;
        emit writeFailed(error + QStringLiteral("广播照常进行，没能写入的记录只在“播放记录”窗口中显示。"));
    }
    // Emitted whether or not the write succeeded, so the model reloads and shows a kept record
    // too.
    emit appended(record);
}

// Opens the file anew for every line, in append mode: a file removed, replaced or moved away meanwhile is
// recreated instead of the line going to a file nobody sees, and the next start of the program appends the
// same way. A few lines a day make the open and close cost nothing.
QString Journal::write(const QString& path, const QByteArray& line) const
{
    // Every failure returns a message instead of throwing; an empty return means the line is on
    // disk.
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("播放记录文件夹无法建立：%1。").arg(native(m_folder));
    if (QFileInfo(path).isDir())
        return QStringLiteral("播放记录无法写入：%1 是一个文件夹，不是文件。").arg(native(path));
    const QString unwritable = QStringLiteral("播放记录无法写入：%1。").arg(native(path));
    QFile file(path);
    // Checked before open, which creates the file; it decides whether the folder must be synced.
    const bool existed = file.exists();
    // Unbuffered: the line goes to the file in one write, nothing is held back in Qt's buffer.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return unwritable;
    QByteArray chunk;
    const qint64 size = file.size();
    // An empty file, new or existing, gets the BOM and the header before the line.
    if (size == 0) {
        chunk = Utf8Bom + formatLine(Header);
    } else {
        // A line cut short by a crash must not swallow the next one.
        char last = 0;
        // Reading the last byte needs ReadWrite; Append mode still sends the write to the end of
        // the file.
        if (!file.seek(size - 1) || file.read(&last, 1) != 1)
            return unwritable;
        if (last != '\n')
            chunk = QByteArrayLiteral("\r\n");
    }
    chunk += line;
    // A short write, a failed flush or a failed fsync all count as unwritten, so the record is
    // kept for display.
    if (file.write(chunk) != chunk.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return unwritable;
    if (!existed)
        syncFolder(m_folder);
    return {};
}

JournalDay Journal::read(QDate day) const
{
    JournalDay result;
    QStringList problems;
    const QString path = filePath(day);
    const QFileInfo info(path);
    // A folder at the path is reported; a missing file is not an error by itself.
    if (info.isDir()) {
        problems << QStringLiteral("%1 是一个文件夹，不是播放记录文件。").arg(native(path));
    } else if (info.exists()) {
        QFile file(path);
        // Reading is capped at TextFile::MaxReadSize; a failed open and a failed read give the
        // same message.
        const auto bytes = file.open(QIODevice::ReadOnly) ? TextFile::readAtMost(file, TextFile::MaxReadSize)
                                                          : std::nullopt;
        if (!bytes) {
            problems << QStringLiteral("播放记录文件无法读取：%1。").arg(native(path));
        } else {
            // The whole buffer is decoded at once; invalid bytes set hasError() and decoding still
            // goes on.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text
                = utf8.decode(bytes->startsWith(Utf8Bom) ? bytes->sliced(Utf8Bom.size()) : *bytes);
            const CsvTable table = parse(text);
            int foreign = 0;
            for (const QStringList& row : table.rows) {
                // Rows of the header's width are kept, copies of the header are skipped without a
                // word, and every other row counts as foreign.
                if (row.size() == Header.size() && row != Header)
                    result.rows << row;
                else if (row != Header)
                    ++foreign;
            }
            QStringList faults;
            if (utf8.hasError())
                faults << QStringLiteral("有不是UTF-8编码的文字");
            if (!table.error.isEmpty())
                faults << table.error;
            if (foreign > 0)
                faults << QStringLiteral("%1行不是播放记录的格式").arg(foreign);
            if (!faults.isEmpty())
                problems << QStringLiteral(
                    "播放记录文件 %1 中有无法读取的内容（%2），下面只列出能读出的记录。")
                                .arg(native(path), faults.join(QStringLiteral("；")));
        }
    }
    int unwritten = 0;
    // Unwritten records of this day go after the file's rows, in the order they were appended.
    for (const Kept& kept : m_kept) {
        if (kept.record.date == day && !kept.written) {
            result.rows << fields(kept.record);
            ++unwritten;
        }
    }
    if (unwritten > 0)
        problems << QStringLiteral("有%1条记录没能写入 %2，列在最后，只在这里显示。")
                        .arg(unwritten)
                        .arg(native(path));
    // Only a missing file with no kept records counts as an empty day; an existing empty file
    // gives no message.
    if (!info.exists() && result.rows.isEmpty())
        problems << QStringLiteral("这一天没有播放记录。");
    result.message = problems.join(QLatin1Char('\n'));
    return result;
}

QStringList Journal::fields(const AnnouncementRecord& record)
{
    // The order matches Header and the Column enum; changing one means changing the other two.
    return { record.date.toString(Qt::ISODate), AnnouncementRecord::clockText(record.dueMinute),
        QString::number(record.slot), record.subject, QString::number(record.announcement),
        withoutTrailingBlanks(record.text), record.cue, record.voice, clockTime(record.started),
        clockTime(record.ended), record.result() };
}

QByteArray Journal::formatLine(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields) {
        // A field with a comma, quote, CR or LF is quoted with its inner quotes doubled: a"b,c
        // becomes "a""b,c".
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
            || field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            QString doubled = field;
            quoted << QLatin1Char('"') + doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""))
                    + QLatin1Char('"');
        } else {
            quoted << field;
        }
    }
    return quoted.join(QLatin1Char(',')).toUtf8() + QByteArrayLiteral("\r\n");
}

CsvTable Journal::parse(QStringView text)
{
    CsvTable table;
    QList<int> badLines;
    const qsizetype n = text.size();
    // isBreak is false at the end of the text, so callers need no separate bounds check.
    const auto isBreak = [&](qsizetype at) { return at < n && (text[at] == u'\r' || text[at] == u'\n'); };
    // Past one line break: CR LF, a lone CR or a lone LF.
    const auto skipBreak = [&](qsizetype at) {
        if (at < n && text[at] == u'\r')
            ++at;
        if (at < n && text[at] == u'\n')
            ++at;
        return at;
    };
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        const qsizetype rowStart = i;
        const int rowLine = line;
        QStringList row;
        bool ok = true;
        for (;;) {
            QString field;
            // Quoted field: it runs to the closing quote, across commas and line breaks, and a
            // doubled quote stands for one literal quote.
            if (i < n && text[i] == u'"') {
                ++i;
                for (;;) {
                    // The text ends inside quotes, so the row is bad.
                    if (i >= n) {
                        ok = false;
                        break;
                    }
                    if (text[i] == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
                // After the closing quote, only a comma, a line break or the end of the text may
                // follow.
                ok = ok && (i == n || text[i] == u',' || isBreak(i));
            } else {
                // Unquoted field: a quote inside it makes the row bad.
                while (i < n && text[i] != u',' && !isBreak(i) && text[i] != u'"')
                    field += text[i++];
                ok = i == n || text[i] != u'"';
            }
            if (!ok)
                break;
            row << field;
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            break;
        }
        if (ok) {
            // Counts the breaks inside the row's quoted fields, each CR LF once, so the line
            // numbers of later rows stay right.
            for (qsizetype at = rowStart; at < i; at = isBreak(at) ? skipBreak(at) : at + 1)
                line += isBreak(at) ? 1 : 0;
            i = skipBreak(i);
            ++line;
            // A blank line parses as a single empty field and is dropped.
            if (row != QStringList(QString()))
                table.rows << row;
        } else {
            // Read on from the line after the one the bad row started on.
            badLines << rowLine;
            i = rowStart;
            while (i < n && !isBreak(i))
                ++i;
            i = skipBreak(i);
            line = rowLine + 1;
        }
    }
    if (!badLines.isEmpty())
        table.error = QStringLiteral("%1不是有效的CSV：引号不配对").arg(lineList(badLines));
    return table;
}
