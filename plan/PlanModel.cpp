/*
 * Keeps the plan's rows already turned into text, with each item's When alongside, and serves them
 * to views. setPlan rebuilds them only when the shown text would change. data colours rows from
 * the stored When and the note column.
 */
#include "plan/PlanModel.h"

#include "plan/PlanDocument.h"

#include <QColor>

void PlanModel::setPlan(const DayPlan& plan)
{
    QList<QStringList> rows;
    QList<PlannedSounding::When> when;
    for (const PlannedSounding& item : plan.items) {
        rows << PlanDocument::row(item);
        when << item.when;
    }
    // The plans are compared as shown text, not as items. A new plan whose rows, date and error
    // read the same causes no reset.
    const bool same
        = rows == m_rows && when == m_when && plan.date == m_plan.date && plan.error == m_plan.error;
    // The plan is stored even when nothing visible changed, so plan() always returns the latest
    // one for printing and export.
    m_plan = plan;
    if (same)
        return;
    beginResetModel();
    m_rows = rows;
    m_when = when;
    endResetModel();
}

int PlanModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(PlanDocument::header().size());
}

QVariant PlanModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QStringList& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.value(index.column());
    case Qt::ForegroundRole:
        // Grey is tested first, so an item that will not sound stays grey even when it has
        // warnings. Red needs a non-empty note.
        if (m_when.at(index.row()) != PlannedSounding::When::Sounds)
            return QColor(Qt::gray);
        if (!row.value(PlanDocument::Note).isEmpty())
            return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}

QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return PlanDocument::header().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
