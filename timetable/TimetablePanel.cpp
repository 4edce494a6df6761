/*
 * Builds a fixed-size panel of six exam slots. Each slot is a row of four editable combo boxes
 * (subject, hour, minute, duration), drawn with labels, separators and a double bevel. Each box is
 * stored twice: in its public ComboBox<k><n> pointer and in m_slots, which texts, setTexts and
 * setTimeControlsEnabled walk. User edits of a time box reach checkTimeBox, which reports rejected
 * text and resets it; a subject box losing focus runs ComboBox10Exit, which adds an unknown
 * subject to that box's list and stores the list. Export writes texts() to a file, and import
 * merges a read file into the current texts and shows the result.
 */
#include "timetable/TimetablePanel.h"

#include "platform/MessageService.h"
#include "platform/ProgramError.h"
#include "platform/WheelNeedsFocus.h"
#include "timetable/TimetableFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int PanelWidth = 761;
constexpr int PanelHeight = 409;
constexpr int BevelWidth = 2;
// Top edge of each slot's row; index k is slot k + 1. The horizontal separators lie between these
// rows, e.g. 102 between the first row's bottom (55 + 33 = 88) and 114.
constexpr std::array<int, SlotCount> RowTops = { 55, 114, 175, 237, 300, 362 };

// Column lefts.
constexpr int RowLabelLeft = 14;
constexpr int SubjectLeft = 80;
constexpr int HourLeft = 205;
constexpr int HourLabelLeft = 266;
constexpr int MinuteLeft = 289;
constexpr int MinuteLabelLeft = 338;
constexpr int DurationLeft = 520;
constexpr int DurationLabelLeft = 623;

// Size, base colour and boldness shared by all boxes of one column.
struct BoxStyle
{
    QSize size;
    QColor colour;
    bool bold;
};
const BoxStyle SubjectStyle { { 81, 33 }, QColor(0xB3, 0xFD, 0xBE), false };
const BoxStyle HourStyle { { 58, 32 }, QColor(0xAF, 0xB7, 0xFA), true };
const BoxStyle MinuteStyle { { 49, 32 }, QColor(0xA2, 0xB8, 0xF4), true };
const BoxStyle DurationStyle { { 97, 32 }, QColor(0xFD, 0xDE, 0xD9), true };

QFont panelFont(bool bold)
{
    // Falls back to the system's CJK font where "微软雅黑" is missing.
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(19);
    font.setBold(bold);
    return font;
}

// Pads to two digits, so (0, 55, 5) gives "00", "05" … "55"; a value over 99 is simply longer.
QStringList twoDigitNumbers(int from, int to, int step)
{
    QStringList list;
    for (int n = from; n <= to; n += step)
        list << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return list;
}

QStringList hourList()
{
    return twoDigitNumbers(6, 21, 1);
}

// Twelve entries "00" … "55", then two empty entries.
QStringList minuteList()
{
    return twoDigitNumbers(0, 55, 5) << QString() << QString();
}

// 22 entries in the order listed, so 60, 70, 90, 120 and 150 each appear twice. Only the first two
// slots (index 0 and 1) get three empty entries more, 25 in all.
QStringList durationList(int slotIndex)
{
    QStringList list;
    for (int minutes :
        { 30, 60, 70, 90, 120, 150, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 90, 100, 110, 120, 130, 150 })
        list << QString::number(minutes);
    if (slotIndex < 2)
        list << QString() << QString() << QString();
    return list;
}

// Only the list entries, not the text being edited.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Replaces the list and keeps the text: an editable box would otherwise show the first new entry.
void replaceItems(QComboBox* box, const QStringList& items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // addItems into the emptied box makes its first entry current. Resetting the index to -1 and
    // then writing back the text saved before clear() keeps the box showing what it showed before,
    // even an empty text.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Leaves a box whose text already matches untouched.
void setBoxText(QComboBox* box, const QString& text)
{
    if (box->currentText() != text)
        box->setEditText(text);
}

// The list is filled before the text is set, because replaceItems writes back the box's earlier
// (empty) text.
QComboBox* makeBox(QWidget* parent, const QString& name, const BoxStyle& style, QPoint position,
    const QStringList& items, const QString& text)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // The box must hold exactly what the user typed: no inline completion, and Return adds nothing to the
    // list.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    WheelNeedsFocus::guard(box);
    box->setFont(panelFont(style.bold));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, style.colour);
    box->setPalette(palette);
    box->setGeometry(QRect(position, style.size));
    replaceItems(box, items);
    box->setEditText(text);
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& text, QPoint position, bool bold = true)
{
    auto* label = new QLabel(text, parent);
    label->setFont(panelFont(bold));
    label->adjustSize();
    label->move(position);
    return label;
}

// A label beside a box of a row, centred on the box's height.
QLabel* makeRowLabel(QWidget* parent, const QString& text, int left, int rowTop)
{
    QLabel* label = makeLabel(parent, text, QPoint(left, rowTop));
    // Centres on the 32-pixel height of the time boxes for every column. A 26-pixel label, for
    // example, sits at rowTop + 3.
    label->move(left, rowTop + (HourStyle.size.height() - label->height()) / 2);
    return label;
}

void makeSeparator(QWidget* parent, const QRect& geometry, QFrame::Shape shape, QFrame::Shadow shadow)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(shadow);
    line->setGeometry(geometry);
}

} // namespace

// Labels and separators are created before the boxes. Qt stacks later siblings on top, so the
// boxes are drawn over any separator they overlap.
TimetablePanel::TimetablePanel(const QString& programDir, MessageService& messages, QWidget* parent)
    : QFrame(parent)
    , m_messages(messages)
    , m_subjectFile(SubjectFile::inFolder(programDir))
{
    setObjectName(QStringLiteral("Panel1"));
    setFixedSize(PanelWidth, PanelHeight);
    // Lowered outside; paintEvent adds the raised inner bevel.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BevelWidth);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xAA, 0xAC));
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(panelFont(true));

    createLabelsAndSeparators();
    createSlots();
}

void TimetablePanel::createSlots()
{
    // Addresses of the public member pointers, so that the loop below fills them; row k holds slot
    // k + 1, and columns 0 … 3 follow the naming scheme.
    QComboBox** const boxes[SlotCount][4] = {
        { &ComboBox10, &ComboBox11, &ComboBox12, &ComboBox13 },
        { &ComboBox20, &ComboBox21, &ComboBox22, &ComboBox23 },
        { &ComboBox30, &ComboBox31, &ComboBox32, &ComboBox33 },
        { &ComboBox40, &ComboBox41, &ComboBox42, &ComboBox43 },
        { &ComboBox50, &ComboBox51, &ComboBox52, &ComboBox53 },
        { &ComboBox60, &ComboBox61, &ComboBox62, &ComboBox63 },
    };
    for (int k = 0; k < SlotCount; ++k) {
        const int top = RowTops[k];
        // For k = 2 this gives "ComboBox3", so the boxes are named "ComboBox30" … "ComboBox33",
        // matching the members they are stored in.
        const QString prefix = QStringLiteral("ComboBox%1").arg(k + 1);
        SlotBoxes& slot = m_slots[k];
        // Created left to right so that Tab moves along the row.
        slot.subject = *boxes[k][0] = makeBox(this, prefix + QLatin1Char('0'), SubjectStyle,
            { SubjectLeft, top }, SubjectFile::builtInList(), QString());
        slot.hour = *boxes[k][1]
            = makeBox(this, prefix + QLatin1Char('1'), HourStyle, { HourLeft, top }, hourList(), QString());
        // The minute box alone starts with a text, "00"; the others start empty.
        slot.minute = *boxes[k][2] = makeBox(this, prefix + QLatin1Char('2'), MinuteStyle,
            { MinuteLeft, top }, minuteList(), QStringLiteral("00"));
        slot.duration = *boxes[k][3] = makeBox(this, prefix + QLatin1Char('3'), DurationStyle,
            { DurationLeft, top }, durationList(k), QString());

        // Only subject boxes are filtered, which lets eventFilter cast any watched object to
        // QComboBox. Each box is passed to its handler, so one handler serves all six rows.
        slot.subject->installEventFilter(this);
        onUserChange(slot.hour, &TimetablePanel::ComboBox11Change);
        onUserChange(slot.minute, &TimetablePanel::ComboBox12Change);
        onUserChange(slot.duration, &TimetablePanel::ComboBox13Change);
    }
}

void TimetablePanel::createLabelsAndSeparators()
{
    makeLabel(this, QStringLiteral("考试科目"), { 38, 8 });
    makeLabel(this, QStringLiteral("开考时间 （时：分）"), { 223, 8 });
    makeLabel(this, QStringLiteral("考试时长（分）"), { 526, 8 });

    // The sixth row's label is Label31, not Label7.
    QLabel** const rowLabels[SlotCount] = { &Label2, &Label3, &Label4, &Label5, &Label6, &Label31 };
    const char* const rowLabelNames[SlotCount]
        = { "Label2", "Label3", "Label4", "Label5", "Label6", "Label31" };
    const QString rowTexts[SlotCount]
        = { QStringLiteral("科目一"), QStringLiteral("科目二"), QStringLiteral("科目三"),
              QStringLiteral("科目四"), QStringLiteral("科目五"), QStringLiteral("科目六") };
    for (int k = 0; k < SlotCount; ++k) {
        const int top = RowTops[k];
        *rowLabels[k] = makeRowLabel(this, rowTexts[k], RowLabelLeft, top);
        (*rowLabels[k])->setObjectName(QString::fromLatin1(rowLabelNames[k]));
        makeRowLabel(this, QStringLiteral("时"), HourLabelLeft, top);
        makeRowLabel(this, QStringLiteral("分"), MinuteLabelLeft, top);
        makeRowLabel(this, QStringLiteral("分钟"), DurationLabelLeft, top);
    }

    // Inside the outer sunken frame and the inner raised bevel, each BevelWidth wide. That gives 4
    // pixels, so lines span 761 − 8 = 753 across or 409 − 8 = 401 down.
    const int inner = 2 * BevelWidth;
    const int lineWidth = PanelWidth - 2 * inner;
    const int lineHeight = PanelHeight - 2 * inner;
    // Raised bar under the headings.
    makeSeparator(this, { inner, 40, lineWidth, 5 }, QFrame::Panel, QFrame::Raised);
    for (int top : { 102, 163, 225, 287, 347 })
        makeSeparator(this, { inner, top, lineWidth, 2 }, QFrame::HLine, QFrame::Sunken);
    // Raised bar between the subject column (ending at 80 + 81 = 161) and the hour column at 205.
    makeSeparator(this, { 185, inner, 6, lineHeight }, QFrame::Panel, QFrame::Raised);
    // Sunken line between the minute column (label at 338) and the duration column at 520.
    makeSeparator(this, { 432, inner, 2, lineHeight }, QFrame::VLine, QFrame::Sunken);
}

void TimetablePanel::onUserChange(QComboBox* box, void (TimetablePanel::*handler)(QComboBox*))
{
    // Typing, pasting and deleting come as textEdited; picking from the list as activated. Texts the program
    // sets (setEditText) emit neither.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box, handler] { (this->*handler)(box); });
    connect(box, &QComboBox::activated, this, [this, box, handler] { (this->*handler)(box); });
}

// Raw texts in slot order, as shown in the boxes, without any checking.
TimetableTexts TimetablePanel::texts() const
{
    TimetableTexts texts;
    for (int k = 0; k < SlotCount; ++k) {
        const SlotBoxes& slot = m_slots[k];
        texts[k] = { slot.subject->currentText(), slot.hour->currentText(), slot.minute->currentText(),
            slot.duration->currentText() };
    }
    return texts;
}

void TimetablePanel::setTexts(const TimetableTexts& texts)
{
    for (int k = 0; k < SlotCount; ++k) {
        const SlotBoxes& slot = m_slots[k];
        setBoxText(slot.subject, texts[k].subject);
        setBoxText(slot.hour, texts[k].hour);
        setBoxText(slot.minute, texts[k].minute);
        setBoxText(slot.duration, texts[k].duration);
    }
}

void TimetablePanel::setTimeControlsEnabled(bool enabled)
{
    for (const SlotBoxes& slot : m_slots) {
        slot.hour->setEnabled(enabled);
        slot.minute->setEnabled(enabled);
        slot.duration->setEnabled(enabled);
    }
}

// If load() returns no list, the built-in lists stay. Otherwise every subject box gets the same
// list, and replaceItems keeps what each box shows.
void TimetablePanel::loadSubjects()
{
    std::optional<QStringList> lines;
    try {
        lines = m_subjectFile.load();
    } catch (const ProgramError& e) {
        // The built-in lists stay; learning refuses to write over a file it could not read.
        m_messages.error(e.message());
        return;
    }
    if (!lines)
        return;
    for (const SlotBoxes& slot : m_slots)
        replaceItems(slot.subject, *lines);
}

// The lookup and the update use only this box's list. A new subject therefore appears in the other
// subject boxes' lists only after they reload the file.
void TimetablePanel::ComboBox10Exit(QComboBox* subjectBox)
{
    const QString subject = subjectBox->currentText();
    if (SubjectFile::holds(itemsOf(subjectBox), subject))
        return;
    subjectBox->addItem(subject);
    try {
        m_subjectFile.store(itemsOf(subjectBox));
    } catch (const ProgramError& e) {
        // The entry stays in this box's list for the rest of the run.
        m_messages.error(e.message());
    }
}

void TimetablePanel::ComboBox11Change(QComboBox* hourBox)
{
    checkTimeBox(hourBox, TimeBox::Hour);
}

void TimetablePanel::ComboBox12Change(QComboBox* minuteBox)
{
    checkTimeBox(minuteBox, TimeBox::Minute);
}

void TimetablePanel::ComboBox13Change(QComboBox* durationBox)
{
    checkTimeBox(durationBox, TimeBox::Duration);
}

// The reset text is written with setEditText, which emits neither textEdited nor activated, so the
// check does not run again on it.
void TimetablePanel::checkTimeBox(QComboBox* box, TimeBox kind)
{
    const CheckVerdict verdict = SlotChecks::check(kind, box->currentText());
    if (verdict.accepted())
        return;
    m_messages.inform(verdict.message);
    box->setEditText(verdict.resetText);
}

// A null pointer brings back the panel's own Qt file dialogs.
void TimetablePanel::setDialogs(TimetableDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : &m_fileDialogs;
}

// An empty name means the dialog was cancelled. Write errors are reported and not passed on.
void TimetablePanel::Button5Click(QWidget* dialogParent)
{
    const QString chosen
        = m_dialogs->saveFileName(dialogParent, QString::fromLatin1(TimetableFile::ProposedName));
    if (chosen.isEmpty())
        return;
    try {
        TimetableFile::write(TimetableFile::withIniExtension(chosen), texts());
    } catch (const ProgramError& e) {
        m_messages.error(e.message());
    }
}

// Even when the dialog is cancelled, the current texts pass through withTwoDigitZeroMinutes and
// are written back. The chosen name is remembered and offered by the next import dialog.
void TimetablePanel::Button6Click(QWidget* dialogParent)
{
    TimetableTexts current = texts();
    const QString chosen = m_dialogs->openFileName(dialogParent, m_lastImportName);
    if (!chosen.isEmpty()) {
        m_lastImportName = chosen;
        current = TimetableFile::merged(current, TimetableFile::read(chosen));
    }
    setTexts(TimetableFile::withTwoDigitZeroMinutes(current));
}

// The event is always passed on to QFrame, so the box still handles its own focus change.
bool TimetablePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && isLeaving(static_cast<QFocusEvent*>(event)))
        ComboBox10Exit(static_cast<QComboBox*>(watched));
    return QFrame::eventFilter(watched, event);
}

bool TimetablePanel::isLeaving(const QFocusEvent* event)
{
    // Opening the box's list (its view takes the focus inside the popup) or switching to another window is
    // not leaving the box.
    const Qt::FocusReason reason = event->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
        && !QApplication::activePopupWidget();
}

// QFrame draws the lowered outer frame 2 pixels wide; a raised panel of the same width is drawn
// just inside it.
void TimetablePanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    qDrawShadePanel(&painter, rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth), palette(),
        false, BevelWidth);
}
