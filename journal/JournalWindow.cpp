/*
 * A top-level window that shows one day of the journal, picked with a date editor. The model does
 * the reading. The window passes date changes to the model and shows the model's message in a red
 * label, hidden when the message is empty. It scrolls to the newest row after inserts and resets.
 * It opens on today, as given by the clock.
 */
#include "journal/JournalWindow.h"

#include "platform/Branding.h"
#include "platform/Clock.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

JournalWindow::JournalWindow(const Journal& journal, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_clock(clock)
    , m_model(journal)
{
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(QStringLiteral("播放记录"));
    setFont(Branding::yaHei(14, false));
    resize(1100, 600);

    auto* dateLabel = new QLabel(QStringLiteral("日期"), this);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #c00000"));
    Label1->hide();

    Table1 = new QTableView(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setModel(&m_model);
    Table1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table1->setWordWrap(false);
    Table1->verticalHeader()->hide();
    Table1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its content except the announcement text column, which takes the remaining
    // width.
    Table1->horizontalHeader()->setSectionResizeMode(Journal::Text, QHeaderView::Stretch);

    auto* top = new QHBoxLayout;
    top->addWidget(dateLabel);
    top->addWidget(DateEdit1);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Label1);
    layout->addWidget(Table1);

    connect(DateEdit1, &QDateEdit::dateChanged, this, &JournalWindow::showDay);
    connect(&m_model, &JournalModel::messageChanged, this, [this](const QString& message) {
        Label1->setText(message);
        Label1->setVisible(!message.isEmpty());
    });
    // Appended lines and a newly chosen day both bring the last row into view.
    connect(&m_model, &QAbstractItemModel::rowsInserted, Table1, &QAbstractItemView::scrollToBottom);
    connect(&m_model, &QAbstractItemModel::modelReset, Table1, &QAbstractItemView::scrollToBottom);
    // The model's day starts invalid, so the check in showDay never skips this first call.
    showToday();
}

void JournalWindow::showDay(QDate day)
{
    // Choosing the day already shown does not read the file again.
    if (day == m_model.day())
        return;
    m_model.showDay(day);
    DateEdit1->setDate(day); // its dateChanged comes back here and stops at the check above
}

void JournalWindow::showToday()
{
    // Today comes from the given Clock.
    showDay(m_clock.now().date());
}
