#pragma once

#include "engine/DayPlan.h"

#include <QAbstractTableModel>

// The day's plan as a table: what will not sound is grey, what will sound other than as configured is red.
// A new plan that reads as the one shown leaves the table alone, so a plan refreshed every second keeps the
// user's selection and scroll position.
class PlanModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setPlan(const DayPlan& plan);
    const DayPlan& plan() const { return m_plan; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    DayPlan m_plan;
    QList<QStringList> m_rows;
    QList<PlannedSounding::When> m_when;
};
