/*
 * Presents one day of the journal as a read-only table. showDay() replaces all rows with a fresh
 * Journal::read(). The journal's appended signal triggers reload() for the day shown. reload()
 * inserts rows when the old rows are a prefix of the new read, and resets the model otherwise. The
 * read's message is passed on through messageChanged only when it changes.
 */
#include "journal/JournalModel.h"

#include <QColor>

JournalModel::JournalModel(const Journal& journal, QObject* parent)
    : QAbstractTableModel(parent)
    , m_journal(journal)
{
    connect(&journal, &Journal::appended, this, [this](const AnnouncementRecord& record) {
        // Records of other days are ignored; for the shown day the whole day is read again, not
        // only the new record.
        if (record.date == m_day)
            reload();
    });
}

void JournalModel::showDay(QDate day)
{
    m_day = day;
    JournalDay read = m_journal.read(m_day);
    beginResetModel();
    m_rows = std::move(read.rows);
    endResetModel();
    setMessage(read.message);
}

// Lines only ever come after the ones shown, so a reload usually just adds rows and keeps the selection.
void JournalModel::reload()
{
    JournalDay read = m_journal.read(m_day);
    // Example: 3 rows shown and 4 read with the same first 3, so only row 3 is inserted; any
    // difference in the first 3 resets the model.
    if (read.rows.size() >= m_rows.size() && read.rows.first(m_rows.size()) == m_rows) {
        if (read.rows.size() > m_rows.size()) {
            beginInsertRows({}, int(m_rows.size()), int(read.rows.size()) - 1);
            m_rows = std::move(read.rows);
            endInsertRows();
        }
    } else {
        beginResetModel();
        m_rows = std::move(read.rows);
        endResetModel();
    }
    setMessage(read.message);
}

void JournalModel::setMessage(const QString& message)
{
    // An unchanged message emits nothing, so the label is not rewritten on every reload.
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged(m_message);
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Journal::Header.size());
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QStringList& row = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.value(index.column());
    if (role == Qt::ForegroundRole) {
        // Every row has the header's width, since read() keeps only such rows and fields() builds
        // them that way, so at() stays in range.
        const QString& result = row.at(Journal::Result);
        if (result.startsWith(QStringLiteral("未能播出")))
            return QColor(0xC0, 0x00, 0x00);
        if (result.startsWith(QStringLiteral("被打断")))
            return QColor(0xB8, 0x60, 0x00);
    }
    return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Journal::Header.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
