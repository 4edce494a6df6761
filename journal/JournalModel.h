#pragma once

#include "journal/Journal.h"

#include <QAbstractTableModel>
#include <QDate>

// One day's journal as a table, the columns of the file, newest last. Lines not heard read in red, lines cut
// short in a warning colour. While it shows the day of a line being appended, the line is added as it is.
class JournalModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit JournalModel(const Journal& journal, QObject* parent = nullptr);

    void showDay(QDate day);
    QDate day() const { return m_day; }
    // What was missing, unreadable or not written for the day shown; empty when nothing was.
    QString message() const { return m_message; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void messageChanged(const QString& message);

private:
    void reload();
    void setMessage(const QString& message);

    const Journal& m_journal;
    QDate m_day;
    QList<QStringList> m_rows;
    QString m_message;
};
