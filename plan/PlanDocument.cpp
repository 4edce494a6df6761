/*
 * Turns a DayPlan into rows of text and writes them out as a CSV or a PDF. header and row give the
 * nine columns the on-screen table also shows. writeCsv formats each row through
 * Journal::formatLine and saves the whole buffer at once. writePdf lays the same rows out through
 * PdfTable, which keeps a running vertical position and starts a new page when a row stops
 * fitting. Both go through QSaveFile and throw ProgramError on any failed step.
 */
#include "plan/PlanDocument.h"

#include "engine/Catalogue.h"
#include "journal/Journal.h"
#include "platform/ProgramError.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace PlanDocument {

QStringList header()
{
    return { QStringLiteral("计划时间"), QStringLiteral("预计开始"), QStringLiteral("场次"),
        QStringLiteral("科目"), QStringLiteral("指令"), QStringLiteral("指令内容"), QStringLiteral("提示音"),
        QStringLiteral("播放"), QStringLiteral("提示") };
}

QStringList row(const PlannedSounding& item)
{
    const AnnouncementRecord& r = item.record;
    QString start;
    if (item.expectedStart.isValid())
        start
            = (item.estimated ? QStringLiteral("约 ") : QString()) + item.expectedStart.toString(u"HH:mm:ss");
    // The announcement cell joins the number and its short catalogue name with one space. The note
    // cell is empty when there are no warnings, which PlanModel reads as no warning.
    return { item.dueText(), start, QString::number(r.slot), r.subject.trimmed(),
        QString::number(r.announcement) + u' ' + Catalogue::shortName(r.announcement), r.text, r.cue, r.voice,
        item.warnings.join(QStringLiteral("；")) };
}

void writeCsv(const QString& path, const DayPlan& plan)
{
    // The mark goes in once, before the header row, so it stands at the very start of the file.
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + Journal::formatLine(header());
    for (const PlannedSounding& item : plan.items)
        bytes += Journal::formatLine(row(item));
    QSaveFile file(path);
    // The bytes are built whole first. A failed open, a short write or a failed commit all throw,
    // and without a commit the file at the path is not replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ProgramError::unableToWrite(path);
}

namespace {

    // Relative widths of the columns on paper.
    constexpr int ColumnWeights[] = { 7, 9, 4, 8, 10, 26, 11, 10, 21 };

    // Draws top to bottom on one painter, keeping m_y as the next free position in the viewport;
    // each drawing call moves m_y past what it drew.
    class PdfTable
    {
    public:
        PdfTable(QPdfWriter& writer, QPainter& painter)
            : m_writer(writer)
            , m_painter(painter)
            , m_page(painter.viewport())
        {
            // Integer division can leave the right edge short. On a width of 1000, with weights
            // summing to 106, the widths are 66, 84, 37, 75, 94, 245, 103, 94 and 198, which add
            // up to 996.
            int total = 0;
            for (int weight : ColumnWeights)
                total += weight;
            int x = 0;
            for (int weight : ColumnWeights) {
                const int width = m_page.width() * weight / total;
                m_columns.append({ x, width });
                x += width;
            }
        }

        void heading(const QString& title, const QString& subtitle)
        {
            QFont font = m_painter.font();
            font.setPointSizeF(18);
            font.setBold(true);
            m_painter.setFont(font);
            const QRect titleRect(0, m_y, m_page.width(), m_painter.fontMetrics().height());
            m_painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, title);
            m_y = titleRect.bottom() + m_painter.fontMetrics().height() / 3;
            font.setPointSizeF(11);
            font.setBold(false);
            m_painter.setFont(font);
            const QRect subtitleRect(0, m_y, m_page.width(), m_painter.fontMetrics().height());
            m_painter.drawText(subtitleRect, Qt::AlignHCenter | Qt::AlignTop, subtitle);
            // After the subtitle comes a full line of space, and the painter is left at 11 point
            // for the rows.
            m_y = subtitleRect.bottom() + m_painter.fontMetrics().height();
            font.setPointSizeF(11);
            m_painter.setFont(font);
        }

        void paragraph(const QString& text, const QColor& color)
        {
            // The rectangle is far taller than any page, so the text wraps by width alone.
            const QRect rect = m_painter.fontMetrics().boundingRect(
                QRect(0, m_y, m_page.width(), 100000), Qt::TextWordWrap, text);
            m_painter.setPen(color);
            m_painter.drawText(rect, Qt::TextWordWrap, text);
            m_painter.setPen(Qt::black);
            m_y = rect.bottom() + m_painter.fontMetrics().height() / 2;
        }

        // A row is as tall as its tallest wrapped cell, and at least one line, plus a pad of a
        // fifth of a line above and below. With a 50-unit line the pad is 10, and a cell that
        // wraps to three lines makes the row 170 tall.
        void line(const QStringList& cells, bool isHeader, bool dim)
        {
            const int pad = m_painter.fontMetrics().height() / 5;
            int height = m_painter.fontMetrics().height();
            for (int c = 0; c < cells.size(); ++c)
                height = std::max(height, textRect(c, cells[c]).height());
            height += 2 * pad;
            // The row moves to a new page, which first gets the header row through this same
            // method, so every page starts with the column titles.
            if (m_y + height > m_page.height()) {
                m_writer.newPage();
                m_y = 0;
                line(header(), true, false);
            }
            if (isHeader)
                m_painter.fillRect(QRect(0, m_y, m_page.width(), height), QColor(0xE0, 0xE0, 0xE0));
            m_painter.setPen(dim ? Qt::gray : Qt::black);
            for (int c = 0; c < cells.size(); ++c) {
                const auto [x, width] = m_columns[c];
                m_painter.drawText(QRect(x + pad, m_y + pad, width - 2 * pad, height - 2 * pad),
                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, cells[c]);
            }
            m_painter.setPen(Qt::black);
            m_painter.drawLine(0, m_y + height, m_page.width(), m_y + height);
            m_y += height;
        }

    private:
        // Only the height is used. The width is the column's inner width, so the wrapping matches
        // the drawText call in line.
        QRect textRect(int column, const QString& text) const
        {
            const int pad = m_painter.fontMetrics().height() / 5;
            return m_painter.fontMetrics().boundingRect(
                QRect(0, 0, m_columns[column].second - 2 * pad, 100000), Qt::TextWordWrap, text);
        }

        QPdfWriter& m_writer;
        QPainter& m_painter;
        QRect m_page;
        QList<std::pair<int, int>> m_columns; // x and width
        int m_y = 0;
    };

} // namespace

void writePdf(const QString& path, const QString& title, const DayPlan& plan)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ProgramError::unableToWrite(path);
    {
        // The writer and painter live in this block so they are gone before commit puts the file
        // in place.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The table is wide: the sheet lies on its side.
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(title + QStringLiteral(" 今日播放计划"));
        writer.setCreator(title);
        QPainter painter;
        // If the painter cannot begin, throwing here leaves the save file uncommitted.
        if (!painter.begin(&writer))
            throw ProgramError::unableToWrite(path);
        PdfTable table(writer, painter);
        table.heading(title, QStringLiteral("今日播放计划  ") + plan.date.toString(u"yyyy-MM-dd"));
        if (!plan.error.isEmpty())
            table.paragraph(plan.error, Qt::red);
        table.line(header(), true, false);
        for (const PlannedSounding& item : plan.items)
            table.line(row(item), false, item.when != PlannedSounding::When::Sounds);
        painter.end();
    }
    if (!file.commit())
        throw ProgramError::unableToWrite(path);
}

} // namespace PlanDocument
