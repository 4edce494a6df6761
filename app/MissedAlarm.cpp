#include "app/MissedAlarm.h"

#include "engine/ExamRun.h"
#include "platform/Branding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MissedAlarm::MissedAlarm(ExamRun& run, QWidget* parent)
    : QFrame(parent)
    , m_run(run)
{
    setObjectName(QStringLiteral("MissedAlarm"));
    setAccessibleName(QStringLiteral("未能播出的广播"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setStyleSheet(QStringLiteral("MissedAlarm { background: #FFF0F0; border: 2px solid red; }"));
    auto* rows = new QVBoxLayout(this);
    // Sized to its rows whenever they change: nothing clipped, however long a line.
    rows->setSizeConstraint(QLayout::SetFixedSize);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(3);
    connect(&m_run, &ExamRun::missesChanged, this, &MissedAlarm::rebuild);
    rebuild();
}

void MissedAlarm::rebuild()
{
    // Later, not now: the button whose click changed the misses is still in its handler.
    const auto drop = [](QWidget* widget) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    };
    QLayout* rows = layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                drop(inner->widget());
                delete inner;
            }
        }
        drop(item->widget());
        delete item;
    }
    const QList<AnnouncementRecord>& misses = m_run.misses();
    setVisible(!misses.isEmpty());
    if (misses.isEmpty())
        return;
    for (int i = 0; i < std::min<int>(int(misses.size()), MaxRows); ++i) {
        auto* row = new QHBoxLayout;
        auto* line = new QLabel(misses.at(i).summary(), this);
        line->setFont(Branding::yaHei(15));
        line->setStyleSheet(QStringLiteral("color: red;"));
        auto* replay = new QPushButton(QStringLiteral("重播"), this);
        auto* acknowledge = new QPushButton(QStringLiteral("知道了"), this);
        for (QPushButton* button : { replay, acknowledge })
            button->setFont(Branding::yaHei(13));
        // Every change of the misses rebuilds the rows, so the row's index stays right while it is shown.
        connect(replay, &QPushButton::clicked, this, [this, i] { m_run.replay(i); });
        connect(acknowledge, &QPushButton::clicked, this, [this, i] { m_run.acknowledge(i); });
        rows->addItem(row);
        row->addWidget(line, 1);
        row->addWidget(replay);
        row->addWidget(acknowledge);
        // Children made after the frame was shown show only when told.
        for (QWidget* widget : { static_cast<QWidget*>(line), static_cast<QWidget*>(replay),
                 static_cast<QWidget*>(acknowledge) })
            widget->show();
    }
    if (misses.size() > MaxRows) {
        auto* more = new QLabel(QStringLiteral("……另有%1条未能播出").arg(misses.size() - MaxRows), this);
        more->setFont(Branding::yaHei(13));
        more->setStyleSheet(QStringLiteral("color: red;"));
        rows->addWidget(more);
        more->show();
    }
    raise();
}
