/*
 * Tests drive a TimetablePanel widget with real key, input-method, mouse and wheel events, then
 * check its layout, its input checking, how it learns subjects into subject.txt, and its export
 * and import of slot files. Each test builds a PanelFixture, which owns a temporary program
 * folder, a FakeMessages recorder and a FakeDialogs. The test sets the dialog answers first, then
 * calls Button5Click (which writes a file) or Button6Click (which reads one). Afterwards it
 * compares the slot texts, box lists, files and recorded messages. Data-driven tests pair a _data
 * slot with its namesake through QFETCH. The last tests use the real FileDialogs instead,
 * answering its modal QFileDialog from a polling timer.
 */
#include "support/FakeServices.h"
#include "support/WheelTurn.h"
#include "timetable/TimetablePanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Stands in for TimetableDialogs so no window opens. Each call logs the name the panel offered and
// returns the preset answer. An empty answer is how the tests express a cancelled dialog:
// exportCancelled leaves saveAnswer empty and expects no file.
class FakeDialogs final : public TimetableDialogs
{
public:
    QString saveFileName(QWidget*, const QString& proposedName) override
    {
        // Logged in call order, so exportAndImport can check the panel offered "exam.ini" exactly
        // once.
        proposedNames << proposedName;
        return saveAnswer;
    }
    QString openFileName(QWidget*, const QString& lastName) override
    {
        // importRemembersName reads this log to see which earlier name each open call was given.
        lastNames << lastName;
        return openAnswer;
    }

    // Returned unchanged by every later call until a test changes them.
    QString saveAnswer;
    QString openAnswer;
    QStringList proposedNames;
    QStringList lastNames;
};

// Returns an empty array when the file can't be opened, so an absent file compares equal to
// expected empty content.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // On failure QVERIFY returns from this helper only; the calling test goes on but is already
    // marked failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps empty entries in their place, so comparisons also catch blank rows at the end of a list.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Turns each slot into "subject|hour|minute|duration" and joins them with spaces, so one
// comparison covers all six slots. For example, an unused slot whose minute box still holds "00"
// gives "||00|".
QString describe(const TimetableTexts& texts)
{
    QStringList out;
    for (const SlotTexts& s : texts)
        out << QStringLiteral("%1|%2|%3|%4").arg(s.subject, s.hour, s.minute, s.duration);
    return out.join(QLatin1Char(' '));
}

// Exact message texts the panel is expected to show: the first for input that isn't a number, the
// second for a number outside the box's range, as the typing cases pair them.
const QString NotANumber = QStringLiteral("只能输入数字！");
const QString OutOfRange = QStringLiteral("输入的时间不符合要求！");

// A shown, active panel over a temporary program folder, with recorded messages and answered dialogs.
struct PanelFixture
{
    // Members are built in declaration order, so dir already exists when its path is taken here,
    // and messages exists when the panel receives it. They are destroyed in reverse order, so the
    // panel goes first.
    explicit PanelFixture(const QString& programDir = QString())
        : panel(programDir.isEmpty() ? dir.path() : programDir, messages)
    {
        // Hands the panel the fake, so the button handlers receive the preset answers.
        panel.setDialogs(&dialogs);
        panel.show();
        // Making the panel active lets focus changes and key clicks reach its boxes; the leaving
        // and wheel tests rely on it.
        QApplication::setActiveWindow(&panel);
    }

    // Returns null when no child has that object name.
    QComboBox* box(const char* name) const { return panel.findChild<QComboBox*>(QLatin1String(name)); }

    // ASCII as key presses; Chinese as the input method delivers it, one committed character at a time.
    void type(QComboBox* target, const QString& keys)
    {
        // Focus comes first so the clicks land in the editor and a later leave() is a real
        // focus-out.
        target->setFocus(Qt::MouseFocusReason);
        for (const QChar c : keys) {
            // Below 0x80 a character has a key to click; anything else is sent as an input-method
            // commit, one character per event, so the panel checks after each one.
            if (c.unicode() < 0x80) {
                QTest::keyClick(target, char(c.unicode()));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(target, &commit);
            }
        }
    }

    // Moves the keyboard focus on, as the Tab key does.
    void leave(QComboBox* target) { QTest::keyClick(target, Qt::Key_Tab); }

    // Opens the list and clicks an entry.
    static void pick(QComboBox* target, int row)
    {
        // The popup appears asynchronously, hence the polling QTRY_VERIFY below.
        target->showPopup();
        QAbstractItemView* view = target->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex index = view->model()->index(row, 0);
        // Scrolling first matters for far rows such as row 24 of a duration list, which would
        // otherwise lie outside the visible area and give a useless centre point.
        view->scrollTo(index);
        const QPoint centre = view->visualRect(index).center();
        QTest::mouseMove(view->viewport(), centre);
        // The list ignores a release that comes right after it opened, as a real one would.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        // Only a click that the list accepted closes it, so this also confirms the pick took
        // effect.
        QTRY_VERIFY(!view->isVisible());
    }

    // Declared before the panel so the folder outlives it.
    QTemporaryDir dir;
    FakeMessages messages;
    FakeDialogs dialogs;
    TimetablePanel panel;
};

// Calls back for each event of a type that reaches an object.
class EventWatcher : public QObject
{
public:
    // Installs itself as a filter on the watched object, which then reports every event of that
    // type to the callback.
    EventWatcher(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        // Returning false lets each event through, so the watched object still handles it and the
        // test only observes.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

// QTEST_MAIN runs these slots in declaration order, feeding each one the rows of its _data slot.
class TestTimetablePanel : public QObject
{
    Q_OBJECT

private slots:
    void panelItself();
    void boxes_data();
    void boxes();
    void labels();
    void typing_data();
    void typing();
    void pastingIsChecked();
    void deletingIsChecked();
    void picking_data();
    void picking();
    void programTextsRunNoCheck();
    void timeControlsDuringRun();
    void loadSubjects_data();
    void loadSubjects();
    void learnSubject();
    void returnAddsNothingToLists();
    void wheelTurnsOnlyTheFocusedBox_data();
    void wheelTurnsOnlyTheFocusedBox();
    void learnNothingKnown_data();
    void learnNothingKnown();
    void learnEmptySubjectOnce();
    void learningKeepsOtherBoxesSubjects();
    void openingTheListIsNotLeaving();
    void learningFailure_data();
    void learningFailure();
    void exportAndImport();
    void exportAppendsIniExtension_data();
    void exportAppendsIniExtension();
    void exportCancelled();
    void exportFailureNamesFile();
    void importRemembersName();
    void importShowsZeroMinutesAsTwoDigits();
    void importOfBadFile();
    void realSaveDialog();
    void realOpenDialog();
    void allFilesShowsNamesWithoutADot();
};

void TestTimetablePanel::panelItself()
{
    PanelFixture f;
    QCOMPARE(f.panel.objectName(), QStringLiteral("Panel1"));
    // Size, window colour, sunken frame and line width pin the panel's look exactly.
    QCOMPARE(f.panel.size(), QSize(761, 409));
    QCOMPARE(f.panel.palette().color(QPalette::Window), QColor(0xFF, 0xAA, 0xAC));
    QVERIFY(f.panel.autoFillBackground());
    QCOMPARE(f.panel.frameShadow(), QFrame::Sunken);
    QCOMPARE(f.panel.lineWidth(), 2);
    // At start every slot is out of use.
    for (const SlotTexts& slot : f.panel.texts())
        QVERIFY(!SlotRules::inUse(slot));
    // grab() renders the panel; a null pixmap would mean nothing could be painted.
    QVERIFY(!f.panel.grab().isNull());
}

void TestTimetablePanel::boxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");

    // Ten built-in subjects; learnSubject and returnAddsNothingToLists count on exactly ten.
    const QStringList subjects { "语文", "数学", "英语", "物理", "化学", "生物", "地理", "政治", "历史",
        "艺术" };
    QStringList hours;
    // Hours 06 to 21 give 16 entries, the count that returnAddsNothingToLists expects to stay
    // unchanged.
    for (int h = 6; h <= 21; ++h)
        hours << QString::asprintf("%02d", h);
    QStringList minutes;
    // Minutes 00 to 55 in steps of 5 give 12 entries. The two empty entries appended after them
    // are rows 12 and 13, which the picking cases select.
    for (int m = 0; m <= 55; m += 5)
        minutes << QString::asprintf("%02d", m);
    minutes << ""
            << "";
    // 22 entries, with 60, 70, 90, 120 and 150 each appearing twice. Row 11 is the second "60",
    // and "120" at row 4 is followed by "150" at row 5.
    const QStringList durations { "30", "60", "70", "90", "120", "150", "35", "40", "45", "50", "55", "60",
        "65", "70", "75", "80", "90", "100", "110", "120", "130", "150" };

    // One top edge per slot row; labels() reuses these numbers.
    const int tops[] = { 55, 114, 175, 237, 300, 362 };
    for (int k = 1; k <= 6; ++k) {
        const int top = tops[k - 1];
        // A box name is ComboBox, then the slot 1 to 6, then the column: 0 subject, 1 hour, 2
        // minute, 3 duration. Only minute boxes start with text, "00".
        const QString prefix = QStringLiteral("ComboBox%1").arg(k);
        QTest::addRow("%s0", qPrintable(prefix))
            << prefix + "0" << QRect(80, top, 81, 33) << QColor(0xB3, 0xFD, 0xBE) << false << subjects << "";
        QTest::addRow("%s1", qPrintable(prefix))
            << prefix + "1" << QRect(205, top, 58, 32) << QColor(0xAF, 0xB7, 0xFA) << true << hours << "";
        QTest::addRow("%s2", qPrintable(prefix))
            << prefix + "2" << QRect(289, top, 49, 32) << QColor(0xA2, 0xB8, 0xF4) << true << minutes << "00";
        QTest::addRow("%s3", qPrintable(prefix))
            << prefix + "3" << QRect(520, top, 97, 32) << QColor(0xFD, 0xDE, 0xD9) << true
            << (k <= 2 ? durations + QStringList { "", "", "" } : durations) << "";
    }
}

void TestTimetablePanel::boxes()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QColor, colour);
    QFETCH(bool, bold);
    QFETCH(QStringList, items);
    QFETCH(QString, text);

    PanelFixture f;
    QComboBox* box = f.panel.findChild<QComboBox*>(name);
    QVERIFY(box);
    // The box must sit directly on the panel, not inside another container, for the geometry to be
    // in panel coordinates.
    QCOMPARE(box->parentWidget(), &f.panel);
    QVERIFY(box->isEditable());
    QCOMPARE(box->geometry(), geometry);
    QCOMPARE(box->palette().color(QPalette::Base), colour);
    // pixelSize() is -1 for a font set in points, so this also pins the size as a pixel size.
    QCOMPARE(box->font().pixelSize(), 19);
    QCOMPARE(box->font().bold(), bold);
    QCOMPARE(itemsOf(box), items);
    QCOMPARE(box->currentText(), text);
}

void TestTimetablePanel::labels()
{
    PanelFixture f;
    // Label31 is the sixth row's label.
    const QList<QPair<QLabel*, QString>> rows { { f.panel.Label2, "科目一" }, { f.panel.Label3, "科目二" },
        { f.panel.Label4, "科目三" }, { f.panel.Label5, "科目四" }, { f.panel.Label6, "科目五" },
        { f.panel.Label31, "科目六" } };
    const int tops[] = { 55, 114, 175, 237, 300, 362 };
    for (int k = 0; k < rows.size(); ++k) {
        QLabel* label = rows[k].first;
        QVERIFY(label);
        QCOMPARE(label->text(), rows[k].second);
        QCOMPARE(label->x(), 14);
        // The label's centre must be within 2 pixels of the row top plus 16, about the middle of a
        // 32 to 33 pixel box.
        QVERIFY(qAbs(label->geometry().center().y() - (tops[k] + 16)) <= 2);
    }
    QStringList texts;
    for (const QLabel* label : f.panel.findChildren<QLabel*>())
        texts << label->text();
    for (const char* header : { "考试科目", "开考时间 （时：分）", "考试时长（分）" })
        QCOMPARE(texts.count(QString::fromUtf8(header)), 1);
    // Each of these unit texts appears once per slot row.
    QCOMPARE(texts.count("时"), 6);
    QCOMPARE(texts.count("分"), 6);
    QCOMPARE(texts.count("分钟"), 6);
    // Labels never cover the boxes.
    for (const QLabel* label : f.panel.findChildren<QLabel*>()) {
        for (const QComboBox* box : f.panel.findChildren<QComboBox*>())
            QVERIFY2(!label->geometry().intersects(box->geometry()),
                qPrintable(label->text() + box->objectName()));
    }
}

void TestTimetablePanel::typing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("text");

    // 24 is the highest hour accepted. For 25, "2" passes and "25" is refused.
    QTest::newRow("hour 24") << "ComboBox11"
                             << "24" << QStringList() << "24";
    QTest::newRow("hour 25") << "ComboBox21"
                             << "25" << QStringList { OutOfRange } << "";
    QTest::newRow("hour 8 stays 8") << "ComboBox61"
                                    << "8" << QStringList() << "8";
    QTest::newRow("hour minus") << "ComboBox31"
                                << "-" << QStringList { NotANumber } << "";
    // "2" passes and "a" is refused once, so exactly one message is recorded.
    QTest::newRow("hour 2a, one message") << "ComboBox41"
                                          << "2a" << QStringList { NotANumber } << "";
    QTest::newRow("minute minus") << "ComboBox12"
                                  << "-" << QStringList { NotANumber } << "";
    // Unlike the hour cases, a refused minute box is expected to fall back to "00".
    QTest::newRow("minute 60") << "ComboBox52"
                               << "60" << QStringList { OutOfRange } << "00";
    QTest::newRow("minute 5 stays 5") << "ComboBox22"
                                      << "5" << QStringList() << "5";
    QTest::newRow("duration minus") << "ComboBox13"
                                    << "-" << QStringList { NotANumber } << "";
    // 200 is the largest duration accepted, so 201 is refused.
    QTest::newRow("duration 200") << "ComboBox23"
                                  << "200" << QStringList() << "200";
    QTest::newRow("duration 201") << "ComboBox33"
                                  << "201" << QStringList { OutOfRange } << "";
    QTest::newRow("duration 0") << "ComboBox43"
                                << "0" << QStringList() << "0";
    // "2" and "25" are both within range; only the third digit makes 250, over 200, and that is
    // when the message comes.
    QTest::newRow("duration 250 refused at 250") << "ComboBox63"
                                                 << "250" << QStringList { OutOfRange } << "";
    // The box holds what was typed, never a completion from its list.
    QTest::newRow("hour 1 not completed") << "ComboBox11"
                                          << "1" << QStringList() << "1";
    QTest::newRow("minute 3 not completed") << "ComboBox12"
                                            << "3" << QStringList() << "3";
    QTest::newRow("duration 1 not completed") << "ComboBox13"
                                              << "1" << QStringList() << "1";
    // After a refusal the box is empty and typing goes on from there.
    QTest::newRow("hour 2x5") << "ComboBox11"
                              << "2x5" << QStringList { NotANumber } << "5";
}

void TestTimetablePanel::typing()
{
    QFETCH(QString, box);
    QFETCH(QString, keys);
    QFETCH(QStringList, messages);
    QFETCH(QString, text);

    PanelFixture f;
    QComboBox* target = f.panel.findChild<QComboBox*>(box);
    // Cleared first because minute boxes start at "00", which would otherwise prefix the typed
    // keys.
    target->setEditText(QString());
    f.type(target, keys);
    QCOMPARE(f.messages.all, messages);
    QCOMPARE(target->currentText(), text);
}

void TestTimetablePanel::pastingIsChecked()
{
    PanelFixture f;
    QComboBox* minute = f.box("ComboBox12");
    QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
    minute->setFocus(Qt::MouseFocusReason);
    // Ctrl+A selects the whole text, so the paste replaces it instead of appending.
    QTest::keyClick(minute, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(minute, Qt::Key_V, Qt::ControlModifier);
    // A pasted "-5" is expected to draw the range message rather than the not-a-number one, with
    // the box back at "00".
    QCOMPARE(f.messages.all, QStringList { OutOfRange });
    QCOMPARE(minute->currentText(), QStringLiteral("00"));
}

void TestTimetablePanel::deletingIsChecked()
{
    PanelFixture f;
    QComboBox* hour = f.box("ComboBox11");
    hour->setEditText(QStringLiteral("2a4"));
    hour->setFocus(Qt::MouseFocusReason);
    // Cursor after the "4", so Backspace leaves "2a" and the check runs on the shortened text.
    hour->lineEdit()->setCursorPosition(3);
    QTest::keyClick(hour, Qt::Key_Backspace); // "2a" is no number
    QCOMPARE(f.messages.all, QStringList { NotANumber });
    QCOMPARE(hour->currentText(), QString());

    f.messages.clear();
    QComboBox* minute = f.box("ComboBox12");
    minute->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(minute, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(minute, Qt::Key_Delete);
    // An emptied minute box is accepted with no message.
    QCOMPARE(f.messages.all, QStringList());
    QCOMPARE(minute->currentText(), QString());
    QVERIFY(!SlotRules::inUse(f.panel.texts()[0]));
}

void TestTimetablePanel::picking_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");

    QTest::newRow("hour 06") << "ComboBox11"
                             << "" << 0 << "06";
    // Picking replaces typed text entirely: row 15 of the hour list is "21", whatever "9" was
    // there.
    QTest::newRow("hour over a typed text") << "ComboBox21"
                                            << "9" << 15 << "21";
    // Row 12 is the first of the two empty minute entries, and picking it empties the box.
    QTest::newRow("empty minute entry") << "ComboBox12"
                                        << "30" << 12 << "";
    QTest::newRow("last empty minute entry") << "ComboBox62"
                                             << "00" << 13 << "";
    QTest::newRow("duration repeat") << "ComboBox13"
                                     << "" << 11 << "60";
    QTest::newRow("empty duration entry") << "ComboBox23"
                                          << "90" << 24 << "";
}

void TestTimetablePanel::picking()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(int, row);
    QFETCH(QString, text);

    PanelFixture f;
    QComboBox* target = f.panel.findChild<QComboBox*>(box);
    target->setEditText(before);
    PanelFixture::pick(target, row);
    QCOMPARE(target->currentText(), text);
    // Picking any entry, empty ones included, never produces a message.
    QCOMPARE(f.messages.all, QStringList());
}

void TestTimetablePanel::programTextsRunNoCheck()
{
    PanelFixture f;
    // Import takes out-of-range values as they are.
    writeBytes(f.dir.filePath("exam.ini"), "[exam1]\r\nhour=30\r\nminute=99\r\nduration=500\r\n");
    f.dialogs.openAnswer = f.dir.filePath("exam.ini");
    f.panel.Button6Click(&f.panel);
    QCOMPARE(f.panel.texts()[0].hour, QStringLiteral("30"));
    QCOMPARE(f.panel.texts()[0].minute, QStringLiteral("99"));
    QCOMPARE(f.panel.texts()[0].duration, QStringLiteral("500"));
    QCOMPARE(f.messages.all, QStringList());
}

void TestTimetablePanel::timeControlsDuringRun()
{
    PanelFixture f;
    f.panel.setTimeControlsEnabled(false);
    for (const QComboBox* box : f.panel.findChildren<QComboBox*>())
        QCOMPARE(box->isEnabled(), box->objectName().endsWith('0'));
    f.panel.setTimeControlsEnabled(true);
    for (const QComboBox* box : f.panel.findChildren<QComboBox*>())
        QVERIFY(box->isEnabled());
}

void TestTimetablePanel::loadSubjects_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("items");

    // Per its row name the file is GBK; the empty line between entries is kept as an empty list
    // entry.
    QTest::newRow("gbk with empty line")
        << QByteArray("\xd3\xef\xce\xc4\r\n\r\nMath\r\n") << QStringList { "语文", "", "Math" };
    // The length is passed because the bytes contain zeros, which would cut a plain C-string
    // constructor short.
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFE\xED\x8B\x87\x65\r\0\n\0", 10) << QStringList { "语文" };
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void TestTimetablePanel::loadSubjects()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, items);

    PanelFixture f;
    writeBytes(f.dir.filePath("subject.txt"), content);
    // Text typed before loading must survive the list being replaced, while ComboBox10 stays
    // empty.
    f.panel.ComboBox30->setEditText(QStringLiteral("美术"));
    f.panel.loadSubjects();
    for (QComboBox* box : { f.panel.ComboBox10, f.panel.ComboBox20, f.panel.ComboBox30, f.panel.ComboBox40,
             f.panel.ComboBox50, f.panel.ComboBox60 })
        QCOMPARE(itemsOf(box), items);
    QCOMPARE(f.panel.ComboBox30->currentText(), QStringLiteral("美术"));
    QCOMPARE(f.panel.ComboBox10->currentText(), QString());
    QCOMPARE(f.messages.all, QStringList());
    // Loading never rewrites the file.
    QCOMPARE(readBytes(f.dir.filePath("subject.txt")), content);
}

void TestTimetablePanel::learnSubject()
{
    PanelFixture f;
    // With no subject.txt in the folder, the ten built-in entries stay.
    f.panel.loadSubjects(); // no file: built-in lists stay
    const QStringList builtIn = itemsOf(f.panel.ComboBox10);
    QCOMPARE(builtIn.size(), 10);

    f.type(f.panel.ComboBox10, QStringLiteral("音乐"));
    // Typing alone writes nothing; leaving the box is what learns.
    QVERIFY(!QFile::exists(f.dir.filePath("subject.txt")));
    f.leave(f.panel.ComboBox10);
    QCOMPARE(itemsOf(f.panel.ComboBox10), builtIn + QStringList { "音乐" });
    // Only the box that was left gains the entry.
    QCOMPARE(itemsOf(f.panel.ComboBox20), builtIn);
    QCOMPARE(f.panel.ComboBox10->currentText(), QStringLiteral("音乐"));
    // A new file: GBK, every line ended by CR LF.
    QCOMPARE(readBytes(f.dir.filePath("subject.txt")),
        TextFile::encode((builtIn + QStringList { "音乐" }).join("\r\n") + "\r\n", TextEncoding::Gbk));
    QCOMPARE(f.messages.all, QStringList());
}

void TestTimetablePanel::returnAddsNothingToLists()
{
    PanelFixture f;
    f.type(f.panel.ComboBox10, QStringLiteral("数"));
    // Return keeps the text without adding it, whereas an editable QComboBox by default inserts
    // it.
    QTest::keyClick(f.panel.ComboBox10, Qt::Key_Return);
    QCOMPARE(f.panel.ComboBox10->currentText(), QStringLiteral("数"));
    QCOMPARE(f.panel.ComboBox10->count(), 10);
    f.type(f.panel.ComboBox21, QStringLiteral("8"));
    QTest::keyClick(f.panel.ComboBox21, Qt::Key_Return);
    QCOMPARE(f.panel.ComboBox21->count(), 16);
    // Only leaving the subject box learns it, and then the file has it too.
    f.leave(f.panel.ComboBox10);
    QCOMPARE(itemsOf(f.panel.ComboBox10).last(), QStringLiteral("数"));
    // The file is read back through SubjectFile, so the learned entry reached disk as well as the
    // list.
    QVERIFY(SubjectFile::inFolder(f.dir.path()).load()->contains(QStringLiteral("数")));
}

void TestTimetablePanel::learnNothingKnown_data()
{
    QTest::addColumn<QString>("typed");

    // A different case counts as already known, since "Math" is listed. The empty string matches
    // the listed empty entry.
    QTest::newRow("other case") << "math";
    QTest::newRow("same") << "Math";
    QTest::newRow("listed empty entry") << "";
}

void TestTimetablePanel::learnNothingKnown()
{
    QFETCH(QString, typed);

    PanelFixture f;
    const QByteArray content("Math\r\n\r\n\xd3\xef\xce\xc4\r\n");
    writeBytes(f.dir.filePath("subject.txt"), content);
    f.panel.loadSubjects();
    f.type(f.panel.ComboBox40, typed);
    f.leave(f.panel.ComboBox40);
    QCOMPARE(itemsOf(f.panel.ComboBox40), (QStringList { "Math", "", "语文" }));
    QCOMPARE(f.panel.ComboBox40->currentText(), typed);
    // Nothing learned means the file is left byte for byte.
    QCOMPARE(readBytes(f.dir.filePath("subject.txt")), content);
}

void TestTimetablePanel::learnEmptySubjectOnce()
{
    PanelFixture f;
    writeBytes(f.dir.filePath("subject.txt"), TextFile::encode("语文\r\n数学\r\n", TextEncoding::Utf8Bom));
    f.panel.loadSubjects();
    // Focusing and leaving twice with empty text must learn the empty subject only once.
    for (int i = 0; i < 2; ++i) {
        f.panel.ComboBox20->setFocus(Qt::MouseFocusReason);
        f.leave(f.panel.ComboBox20);
    }
    QCOMPARE(itemsOf(f.panel.ComboBox20), (QStringList { "语文", "数学", "" }));
    // The file keeps its UTF-8 BOM encoding, and the empty subject becomes a bare CR LF.
    QCOMPARE(readBytes(f.dir.filePath("subject.txt")),
        TextFile::encode("语文\r\n数学\r\n\r\n", TextEncoding::Utf8Bom));
}

void TestTimetablePanel::learningKeepsOtherBoxesSubjects()
{
    PanelFixture f;
    writeBytes(f.dir.filePath("subject.txt"), TextFile::encode("语文\r\n", TextEncoding::Utf16LE));
    f.panel.loadSubjects();
    f.type(f.panel.ComboBox10, QStringLiteral("音乐"));
    f.leave(f.panel.ComboBox10);
    f.type(f.panel.ComboBox50, QStringLiteral("美术"));
    f.leave(f.panel.ComboBox50);
    // Each box's list grows by its own entry only; the file keeps both.
    QCOMPARE(itemsOf(f.panel.ComboBox10), (QStringList { "语文", "音乐" }));
    QCOMPARE(itemsOf(f.panel.ComboBox50), (QStringList { "语文", "美术" }));
    // Appending keeps the file's UTF-16LE encoding and collects both boxes' entries in the order
    // learned.
    QCOMPARE(readBytes(f.dir.filePath("subject.txt")),
        TextFile::encode("语文\r\n音乐\r\n美术\r\n", TextEncoding::Utf16LE));
}

void TestTimetablePanel::openingTheListIsNotLeaving()
{
    PanelFixture f;
    f.type(f.panel.ComboBox10, QStringLiteral("音乐"));
    // Opening and closing the list is not treated as leaving: the count stays 10 and no file
    // appears.
    f.panel.ComboBox10->showPopup();
    QTRY_VERIFY(f.panel.ComboBox10->view()->isVisible());
    f.panel.ComboBox10->hidePopup();
    QCOMPARE(f.panel.ComboBox10->count(), 10);
    QVERIFY(!QFile::exists(f.dir.filePath("subject.txt")));
}

void TestTimetablePanel::learningFailure_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("name of a folder") << "folder";
    QTest::newRow("folder cannot be created") << "missing";
}

void TestTimetablePanel::learningFailure()
{
    QFETCH(QString, setup);

    QTemporaryDir root;
    QString programDir = root.path();
    // Three ways subject.txt can't be written: the folder is read-only, a folder holds its name,
    // or the program folder path doesn't exist.
    if (setup == "readonly")
        QVERIFY(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner));
    else if (setup == "folder")
        QVERIFY(QDir(programDir).mkdir("subject.txt"));
    else
        programDir = root.filePath("gone");
    const QString path = QDir(programDir).filePath("subject.txt");

    PanelFixture f(programDir);
    f.type(f.panel.ComboBox10, QStringLiteral("音乐"));
    f.leave(f.panel.ComboBox10);
    // Permissions are restored before any check, because a failing QCOMPARE returns early and
    // QTemporaryDir could not clean up a read-only folder.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(f.messages.errors.size(), 1);
    QVERIFY2(f.messages.errors[0].contains(path), qPrintable(f.messages.errors[0]));
    // The list keeps the entry even though saving failed.
    QCOMPARE(itemsOf(f.panel.ComboBox10).last(), QStringLiteral("音乐"));
    QVERIFY(!QFileInfo(path).isFile());
    // Leaving again learns nothing more and says nothing more.
    f.panel.ComboBox10->setFocus(Qt::MouseFocusReason);
    f.leave(f.panel.ComboBox10);
    // The entry is now listed, so leaving again neither retries nor reports.
    QCOMPARE(f.messages.errors.size(), 1);
}

void TestTimetablePanel::exportAndImport()
{
    PanelFixture f;
    f.panel.ComboBox10->setEditText(QStringLiteral("语文"));
    f.panel.ComboBox11->setEditText(QStringLiteral("08"));
    f.panel.ComboBox13->setEditText(QStringLiteral("150"));
    f.panel.ComboBox31->setEditText(QStringLiteral("14"));
    f.panel.ComboBox32->setEditText(QStringLiteral("05"));
    f.panel.ComboBox33->setEditText(QStringLiteral("90"));
    f.dialogs.saveAnswer = f.dir.filePath("exam.ini");
    f.panel.Button5Click(&f.panel);
    QCOMPARE(f.dialogs.proposedNames, QStringList { "exam.ini" });

    // Another day in the window: slots 2 and 4 filled, slot 1 out of use.
    f.panel.ComboBox11->setEditText(QString());
    f.panel.ComboBox21->setEditText(QStringLiteral("9"));
    f.panel.ComboBox23->setEditText(QStringLiteral("60"));
    f.panel.ComboBox31->setEditText(QString());
    f.panel.ComboBox40->setEditText(QStringLiteral("物理"));
    f.panel.ComboBox41->setEditText(QStringLiteral("16"));
    f.panel.ComboBox43->setEditText(QStringLiteral("45"));

    f.dialogs.openAnswer = f.dialogs.saveAnswer;
    f.panel.Button6Click(&f.panel);
    // Slot 1 returns as "8" from "08" and slot 3 as "5" from "05", while minute "00" keeps two
    // digits. Slot 2 had no hour at export; it keeps the texts typed after the export, "9" and
    // "60", as does slot 4.
    QCOMPARE(describe(f.panel.texts()),
        QStringLiteral("语文|8|00|150 |9|00|60 |14|5|90 物理|16|00|45 ||00| ||00|"));
    QCOMPARE(f.messages.all, QStringList());
    // Imported subjects are not learned.
    QCOMPARE(f.panel.ComboBox10->count(), 10);
}

void TestTimetablePanel::exportAppendsIniExtension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    // A bare name gets ".ini" appended; a name with another extension is written as chosen.
    QTest::newRow("day1") << "day1"
                          << "day1.ini";
    QTest::newRow("day1.txt") << "day1.txt"
                              << "day1.txt";
}

void TestTimetablePanel::exportAppendsIniExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    PanelFixture f;
    f.panel.ComboBox11->setEditText(QStringLiteral("8"));
    f.panel.ComboBox13->setEditText(QStringLiteral("90"));
    f.dialogs.saveAnswer = f.dir.filePath(chosen);
    f.panel.Button5Click(&f.panel);
    // Only files are listed, so exactly one file must have been written, under the expected name.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { written });
}

void TestTimetablePanel::exportCancelled()
{
    PanelFixture f;
    f.panel.ComboBox11->setEditText(QStringLiteral("8"));
    f.panel.ComboBox13->setEditText(QStringLiteral("90"));
    // The empty saveAnswer stands for cancel: the dialog is still asked once, but no file and no
    // message follow.
    f.panel.Button5Click(&f.panel);
    QCOMPARE(f.dialogs.proposedNames.size(), 1);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(f.messages.all, QStringList());
}

void TestTimetablePanel::exportFailureNamesFile()
{
    PanelFixture f;
    f.panel.ComboBox11->setEditText(QStringLiteral("8"));
    f.panel.ComboBox13->setEditText(QStringLiteral("90"));
    // A folder named exam.ini makes the write fail, and the error must carry the full path.
    QVERIFY(QDir(f.dir.path()).mkdir("exam.ini"));
    f.dialogs.saveAnswer = f.dir.filePath("exam.ini");
    f.panel.Button5Click(&f.panel);
    QCOMPARE(f.messages.errors, QStringList { "Unable to write to " + f.dir.filePath("exam.ini") });
}

void TestTimetablePanel::importRemembersName()
{
    PanelFixture f;
    // Importing an absent file shows no message, but the name is still remembered.
    f.dialogs.openAnswer = f.dir.filePath("missing.ini");
    f.panel.Button6Click(&f.panel);
    f.dialogs.openAnswer.clear(); // cancelled
    f.panel.Button6Click(&f.panel);
    f.panel.Button6Click(&f.panel);
    QCOMPARE(f.dialogs.lastNames,
        (QStringList { "", f.dir.filePath("missing.ini"), f.dir.filePath("missing.ini") }));
    QCOMPARE(f.messages.all, QStringList());
}

void TestTimetablePanel::importShowsZeroMinutesAsTwoDigits()
{
    PanelFixture f;
    f.panel.ComboBox22->setEditText(QStringLiteral("0"));
    f.panel.ComboBox32->setEditText(QStringLiteral("5"));
    // Even a cancelled import turns minute "0" into "00"; "5" stays one digit.
    f.panel.Button6Click(&f.panel); // cancelled
    QCOMPARE(f.panel.ComboBox22->currentText(), QStringLiteral("00"));
    QCOMPARE(f.panel.ComboBox32->currentText(), QStringLiteral("5"));

    // A section with only examname still fills slot 2: hour "0", minute "00", duration "0", and
    // the slot counts as in use.
    writeBytes(f.dir.filePath("exam.ini"), "[exam2]\r\nexamname=Math\r\n");
    f.dialogs.openAnswer = f.dir.filePath("exam.ini");
    f.panel.Button6Click(&f.panel);
    const SlotTexts slot2 = f.panel.texts()[1];
    QCOMPARE(slot2.subject, QStringLiteral("Math"));
    QCOMPARE(slot2.hour, QStringLiteral("0"));
    QCOMPARE(slot2.minute, QStringLiteral("00"));
    QCOMPARE(slot2.duration, QStringLiteral("0"));
    QVERIFY(SlotRules::inUse(slot2));
}

void TestTimetablePanel::importOfBadFile()
{
    PanelFixture f;
    QByteArray noise;
    // 4096 bytes of arithmetic noise.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919) % 251);
    // With no '[' left, no section header can form.
    noise.replace('[', ' ');
    writeBytes(f.dir.filePath("exam.ini"), noise);
    f.panel.ComboBox11->setEditText(QStringLiteral("8"));
    f.panel.ComboBox13->setEditText(QStringLiteral("90"));
    const QString before = describe(f.panel.texts());
    f.dialogs.openAnswer = f.dir.filePath("exam.ini");
    f.panel.Button6Click(&f.panel);
    // Slots and file are both left untouched.
    QCOMPARE(describe(f.panel.texts()), before);
    QCOMPARE(readBytes(f.dir.filePath("exam.ini")), noise);
}

namespace {

// Answers the next file dialog that opens.
void answerFileDialog(std::function<void(QFileDialog*)> answer)
{
    // Polls every 10 ms because the modal dialog blocks the test's call; timers still fire inside
    // the dialog's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Keep polling until the dialog is both modal-active and shown.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped and released through the event loop, so each call answers exactly one dialog.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

} // namespace

void TestTimetablePanel::realSaveDialog()
{
    QTemporaryDir dir;
    const QString workingDir = QDir::currentPath();
    // The proposed name is expected relative to the current folder, so the test switches into its
    // temporary one.
    QVERIFY(QDir::setCurrent(dir.path()));
    QWidget parent;
    QStringList filters;
    QString proposed;
    bool confirms = true;
    answerFileDialog([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        proposed = dialog->selectedFiles().value(0);
        // The option is expected to be set, so the dialog itself never asks before overwriting.
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // A name without extension is returned as chosen; exportAppendsIniExtension covers the
        // panel adding ".ini".
        dialog->selectFile(QStringLiteral("day1"));
        static_cast<QDialog*>(dialog)->accept();
    });
    FileDialogs dialogs;
    const QString chosen = dialogs.saveFileName(&parent, QStringLiteral("exam.ini"));
    QCOMPARE(filters, QStringList { "配置文件 (*.ini)" });
    QCOMPARE(proposed, QDir(dir.path()).filePath("exam.ini"));
    QVERIFY(!confirms);
    QCOMPARE(chosen, QDir(dir.path()).filePath("day1"));
    // The dialog must leave the current folder where it was.
    QCOMPARE(QDir::currentPath(), QDir(dir.path()).absolutePath());
    QDir::setCurrent(workingDir);
}

void TestTimetablePanel::realOpenDialog()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString workingDir = QDir::currentPath();
    QWidget parent;
    QStringList filters;
    QString shown;
    answerFileDialog([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        shown = dialog->selectedFiles().value(0);
        // Accepting works even though the named file doesn't exist.
        static_cast<QDialog*>(dialog)->accept(); // the name need not exist
    });
    FileDialogs dialogs;
    const QString last = QDir(dir.path()).filePath("sub/old.ini");
    QCOMPARE(dialogs.openFileName(&parent, last), last);
    // The open dialog offers the ini filter first and an all-files filter second.
    QCOMPARE(filters, (QStringList { "配置文件 (*.ini)", "所有文件 (*)" }));
    QCOMPARE(shown, last);
    // Opening does not move the current folder either.
    QCOMPARE(QDir::currentPath(), workingDir);

    // Rejecting the dialog yields an empty string.
    answerFileDialog([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(dialogs.openFileName(&parent, last), QString());
}

// "所有文件" lists every file, also one whose name has no dot; "配置文件" only *.ini.
void TestTimetablePanel::allFilesShowsNamesWithoutADot()
{
    QTemporaryDir dir;
    for (const char* name : { "day1.ini", "exam", "notes.txt" })
        writeBytes(dir.filePath(QLatin1String(name)), "[exam1]\nhour=8\n");
    QWidget parent;
    QStringList byFilter[2];
    answerFileDialog([&](QFileDialog* dialog) {
        // QVERIFY inside the lambda returns from the lambda on failure, not from the test.
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(view);
        const auto listed = [view] {
            QStringList names;
            // Rows are read under the view's root index, the folder on show.
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        for (int filter = 0; filter < 2; ++filter) {
            dialog->selectNameFilter(dialog->nameFilters().value(filter));
            QTRY_VERIFY(!listed().isEmpty());
            QTest::qWait(200); // the folder's listing arrives in pieces
            byFilter[filter] = listed();
        }
        dialog->reject();
    });
    // Seeding with day1.ini opens the dialog in the temporary folder.
    FileDialogs().openFileName(&parent, dir.filePath(QStringLiteral("day1.ini")));
    QCOMPARE(byFilter[0], QStringList({ "day1.ini" }));
    QCOMPARE(byFilter[1], QStringList({ "day1.ini", "exam", "notes.txt" }));
}

void TestTimetablePanel::wheelTurnsOnlyTheFocusedBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("turned"); // one notch down, with the focus
    QTest::newRow("slot 1 hour") << "ComboBox11"
                                 << "08"
                                 << "09";
    QTest::newRow("slot 1 minute") << "ComboBox12"
                                   << "00"
                                   << "05";
    QTest::newRow("slot 1 duration") << "ComboBox13"
                                     << "120"
                                     << "150";
    QTest::newRow("slot 6 subject") << "ComboBox60"
                                    << "数学"
                                    << "英语";
}

// A wheel that passes over a box without the keyboard focus changes nothing and goes on to the panel; a
// focused box still turns.
void TestTimetablePanel::wheelTurnsOnlyTheFocusedBox()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, turned);
    PanelFixture f;
    // Focus checks need the window actually active.
    QVERIFY(QTest::qWaitForWindowActive(&f.panel));
    QComboBox* box = f.box(name.toLatin1().constData());
    // Set by index so the text is a list entry, e.g. "120" at row 4 of the duration list.
    box->setCurrentIndex(box->findText(text));
    QCOMPARE(box->currentText(), text);
    f.box("ComboBox10")->setFocus(Qt::MouseFocusReason);
    QVERIFY(!box->hasFocus());

    int wheelsAtPanel = 0;
    // Counts wheel events that get past the box and reach the panel.
    EventWatcher watcher(&f.panel, QEvent::Wheel, [&] { ++wheelsAtPanel; });
    turnWheel(box);
    turnWheel(box);
    QCOMPARE(box->currentText(), text);
    QVERIFY(!box->hasFocus());
    // Both unfocused turns went on to the panel.
    QCOMPARE(wheelsAtPanel, 2);
    QVERIFY(f.messages.all.isEmpty());

    box->setFocus(Qt::TabFocusReason);
    QVERIFY(box->hasFocus());
    // One notch down moves to the next row: "120" at row 4 becomes "150" at row 5.
    turnWheel(box);
    QCOMPARE(box->currentText(), turned);
    // The focused box consumes the wheel, so the panel count stays at 2.
    QCOMPARE(wheelsAtPanel, 2);
}

// The generated moc file is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTimetablePanel)
#include "tst_timetablepanel.moc"
