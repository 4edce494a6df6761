/*
 * Drives the full-screen countdown form TForm5 on a fixed 1366 by 768 offscreen screen. It uses a
 * fake clock, a fixed broadcast schedule and a seeded random generator, so layout, text and timing
 * can be checked exactly. Each test gets a fresh form from init. Most tests show it, which lays it
 * out and refreshes it at once, and then call the Timer1Timer slot directly to refresh again after
 * changing the fields or the clock. Controls are found by object name, and label sizes are
 * compared with textExtent of their own font and text.
 */
#include "countdown/Slogans.h"
#include "countdown/TForm5.h"
#include "countdown/TextFitter.h"
#include "engine/AlignedTicker.h"
#include "support/FakeServices.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Must match the screen that main writes, since every pixel expectation below follows from it.
constexpr int ScreenWidth = 1366;
constexpr int ScreenHeight = 768;
// The form and the replay in clickDrawsTheNextSlogan both start from this seed, so their draws
// line up.
constexpr quint32 Seed = 1234;

// The slogan the form shows before any click draws a new one.
const QString DesignSlogan = QStringLiteral("沉着 冷静 细心 守纪");

} // namespace

class TestTForm5 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showCoversTheScreenAndLaysItOut();
    void refreshCentresTheDigits();
    void refreshShowsProgressAndDayOver();
    void closesByTheCloseLabel();
    void doubleClick_data();
    void doubleClick();
    void clickDrawsTheNextSlogan_data();
    void clickDrawsTheNextSlogan();
    void showRefreshesAtOnce();
    void secondsTickOnWholeSeconds();
    void summaryAlwaysFitsItsPanel_data();
    void summaryAlwaysFitsItsPanel();
    void showingAgainReadsTheTitleAndKeepsFontSizes();

private:
    // Uses qFatal rather than QVERIFY, because QVERIFY returns from the function and cannot be
    // used where a pointer must be returned; a missing name ends the whole run.
    template <typename T = QLabel> T* control(const char* name) const
    {
        T* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Calls the refresh slot by name through the meta-object and fails the test if the form has no
    // such invokable slot.
    void refresh() { QVERIFY(QMetaObject::invokeMethod(m_form.get(), "Timer1Timer")); }
    void showForm()
    {
        m_form->show();
        // Waits until the window is exposed, so the geometry and visibility checks see the state
        // after showing.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    QStringList activeTimers() const;

    // Tests change these fields and the clock after the form is built, and the next refresh is
    // expected to show the change.
    BroadcastFields m_fields;
    FakeClock m_clock;
    QString m_title;
    QRandomGenerator m_random;
    std::unique_ptr<TForm5> m_form;
};

void TestTForm5::init()
{
    // Reset for each test, so changes made by the previous one do not leak in.
    m_fields = BroadcastFields();
    // Padded with spaces and holding a carriage return; refreshCentresTheDigits expects the
    // carriage return turned into a line break and the spaces kept.
    m_fields.subject = QStringLiteral("  今日考试科目 \r语文 08:00  (120分钟)   ");
    m_fields.begintime = BroadcastFields::None;
    m_fields.dbegintime = BroadcastFields::None;
    m_fields.endtime = 600;
    m_fields.dendtime = 60;
    m_fields.totaltime = 120;
    // With the end at minute 600 (10:00) and a 120-minute total, 09:00 is expected to show 01:00
    // left and 50%.
    m_clock.set(QTime(9, 0));
    m_title = QStringLiteral("第一中学考试自动广播系统");
    m_random.seed(Seed);
    // The title comes through a lambda that reads m_title, so a title changed before showing again
    // is picked up.
    m_form = std::make_unique<TForm5>(
        m_fields, m_clock, [this] { return m_title; }, nullptr, &m_random);
}

void TestTForm5::cleanup()
{
    // Destroys the form after every test, so the next init starts with a new window.
    m_form.reset();
}

QStringList TestTForm5::activeTimers() const
{
    QStringList active;
    // Counts both plain QTimers and AlignedTickers; the names are sorted, so comparisons do not
    // depend on child order.
    for (const QTimer* timer : m_form->findChildren<QTimer*>()) {
        if (timer->isActive())
            active << timer->objectName();
    }
    for (const AlignedTicker* ticker : m_form->findChildren<AlignedTicker*>()) {
        if (ticker->isActive())
            active << ticker->objectName();
    }
    active.sort();
    return active;
}

void TestTForm5::showCoversTheScreenAndLaysItOut()
{
    // Nothing ticks before the first show.
    QVERIFY(activeTimers().isEmpty());
    showForm();

    QCOMPARE(m_form->geometry(), QRect(0, 0, ScreenWidth, ScreenHeight));
    QVERIFY(m_form->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(activeTimers(), QStringList({ "Timer1", "Timer2", "Timer3", "Timer4" }));

    // Banner, left and right panels, bottom panel: W ÷ 40 and H ÷ 40 apart.
    auto* banner = control<QFrame>("Panel4");
    // Worked: 1366 / 40 is 34 and 768 / 40 is 19 in integer division; the banner is 1366 - 2 × 34
    // = 1298 wide.
    QCOMPARE(banner->geometry(), QRect(34, 19, 1298, 76));
    // 114 = 19 + 76 + 19: the top gap, the banner's height and one more gap.
    QCOMPARE(control<QFrame>("Panel1")->geometry(), QRect(34, 114, 273, 384));
    auto* right = control<QFrame>("Panel3");
    // 341 = 34 + 273 + 34, and 341 + 991 - 1 = 1331, the banner's right edge.
    QCOMPARE(right->geometry(), QRect(341, 114, 991, 384));
    QCOMPARE(right->geometry().right(), banner->geometry().right());
    // 517 = 114 + 384 + 19, one gap below the side panels.
    QCOMPARE(control<QFrame>("Panel2")->geometry(), QRect(34, 517, 1298, 175));

    // The title fills half the banner's width or its height less 25, centred, its blue copy below right.
    auto* title = control("Label7");
    QCOMPARE(title->text(), m_title);
    // The title's font grew until one of these two bounds was reached.
    QVERIFY(title->width() >= banner->width() / 2 || title->height() >= banner->height() - 25);
    QCOMPARE(title->x(), (banner->width() - title->width()) / 2);
    auto* titleShadow = control("Label8");
    QCOMPARE(titleShadow->font(), title->font());
    // The offset grows with the font: a 40-point title would sit 4 pixels down and right.
    const int titleOffset = title->font().pointSize() / 10;
    QCOMPARE(titleShadow->pos(), title->pos() + QPoint(titleOffset, titleOffset));

    // The bar runs along the right panel's bottom edge, the percentage on it.
    auto* bar = control<QFrame>("Shape1");
    // The y of 346 is 384 - 38, so the bar ends on the panel's bottom edge.
    QCOMPARE(bar->geometry(), QRect(0, 346, 496, 38)); // half full already: the show refreshes
    auto* percent = control("Label9");
    QCOMPARE(percent->y(), bar->y());
    // Centred for the widest text, "100.00%"; the refresh keeps its left edge.
    const int widest = textExtent(percent->font(), QStringLiteral("100.00%")).width();
    // Centring for the widest possible text keeps the left edge fixed as the percentage changes.
    QCOMPARE(percent->x(), (right->width() - widest) / 2);
    QVERIFY(percent->height() >= 27);

    // Digits below the caption, centred by the refresh that comes with the show, the seconds after them, the
    // shadow below right.
    auto* caption = control("Label3");
    QCOMPARE(caption->pos(), QPoint(10, 10));
    QVERIFY(caption->width() >= right->width() / 2);
    auto* digits = control("Label2");
    auto* seconds = control("Label4");
    QCOMPARE(seconds->font().pointSize(), digits->font().pointSize() / 2);
    QCOMPARE(digits->x(), (right->width() - digits->width()) / 2);
    QCOMPARE(seconds->x(), digits->geometry().right() + 1);
    // Caption and digits together are centred vertically in the panel, and the digits are then
    // moved 20 pixels down.
    QCOMPARE(digits->y(), (right->height() - caption->height() - digits->height()) / 2 + 20);
    auto* digitsShadow = control("Label21");
    // Integer division: a 90-point font gives an offset of 3 pixels.
    const int digitsOffset = digits->font().pointSize() / 30;
    QCOMPARE(digitsShadow->pos(), digits->pos() + QPoint(digitsOffset, digitsOffset));
    QCOMPARE(digitsShadow->text(), digits->text());

    // Slogan in the bottom panel, offset 20 right and 10 down at show.
    auto* bottom = control<QFrame>("Panel2");
    auto* slogan = control("Label5");
    QCOMPARE(slogan->text(), DesignSlogan);
    QCOMPARE(slogan->pos(),
        QPoint((bottom->width() - slogan->width()) / 2 + 20, (bottom->height() - slogan->height()) / 2 + 10));
    QVERIFY(slogan->height() >= bottom->height() - 20 || slogan->width() >= bottom->width() - 50);

    auto* close = control("Label1");
    // 13 pixels from the right edge and 25 from the bottom: (1304, 710).
    QCOMPARE(close->geometry(), QRect(ScreenWidth - 13 - 49, ScreenHeight - 25 - 33, 49, 33));
    QCOMPARE(close->text(), QStringLiteral("关闭"));

    // Every label sizes itself to its text.
    for (const char* name :
        { "Label7", "Label6", "Label3", "Label2", "Label4", "Label9", "Label5", "Label51" }) {
        QLabel* label = control(name);
        QCOMPARE(label->size(), textExtent(label->font(), label->text()));
    }
}

void TestTForm5::refreshCentresTheDigits()
{
    showForm();
    refresh();

    auto* right = control<QFrame>("Panel3");
    auto* digits = control("Label2");
    auto* seconds = control("Label4");
    // Hours and minutes go in Label2 and the seconds in Label4.
    QCOMPARE(digits->text(), QStringLiteral("01:00"));
    QCOMPARE(seconds->text(), QStringLiteral(":00"));
    QCOMPARE(digits->x(), (right->width() - digits->width()) / 2);
    QCOMPARE(digits->size(), textExtent(digits->font(), digits->text()));
    QCOMPARE(control("Label21")->x(), digits->x() + digits->font().pointSize() / 30);
    QCOMPARE(seconds->x(), digits->geometry().right() + 1);
    // The seconds are centred vertically on the digits' row.
    QCOMPARE(seconds->y(), (digits->height() - seconds->height()) / 2 + digits->y());
    QCOMPARE(control("Label3")->text(), QStringLiteral("本堂考试结束倒计时："));
    QCOMPARE(control("Label6")->text(), QStringLiteral("  今日考试科目 \n语文 08:00  (120分钟)   "));
}

void TestTForm5::refreshShowsProgressAndDayOver()
{
    showForm();
    refresh();
    auto* right = control<QFrame>("Panel3");
    auto* bar = control<QFrame>("Shape1");
    auto* percent = control("Label9");
    // 991 / 2 = 495.5, rounded half to even to 496.
    QCOMPARE(bar->width(), roundHalfEven(right->width() / 2.0));
    QCOMPARE(bar->palette().color(QPalette::Window), QColor(64, 64, 0));
    QVERIFY(percent->isVisible());
    QCOMPARE(percent->text(), QStringLiteral("50%"));

    m_fields.endtime = m_fields.dendtime = BroadcastFields::None;
    // With every time field now None, no exam is left at 10:00:05, so the refresh shows the
    // day-over state.
    m_clock.set(QTime(10, 0, 5));
    refresh();
    // The long message breaks after its comma rather than running off the panel.
    QCOMPARE(
        control("Label3")->text(), QStringLiteral("今天的考试已经结束，\n请重新设置考试时间或退出本软件！"));
    QVERIFY(control("Label3")->geometry().right() <= right->width());
    QCOMPARE(control("Label2")->text(), QString());
    QCOMPARE(control("Label21")->text(), QString());
    QCOMPARE(control("Label4")->text(), QString());
    // Once the day is over the bar is full width and green, the percentage is hidden, and the
    // window stays open.
    QCOMPARE(bar->width(), right->width());
    QCOMPARE(bar->palette().color(QPalette::Window), QColor(0, 128, 0));
    QVERIFY(!percent->isVisible());
    QVERIFY(m_form->isVisible());
}

void TestTForm5::closesByTheCloseLabel()
{
    showForm();
    QTest::mouseClick(control("Label1"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    // Closing stops every timer and ticker; showing again restarts all four.
    QVERIFY(activeTimers().isEmpty());

    showForm();
    QCOMPARE(activeTimers().size(), 4);
}

void TestTForm5::doubleClick_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("closes");

    QTest::newRow("window background") << "Form5" << true;
    QTest::newRow("left panel") << "Panel1" << true;
    QTest::newRow("right panel") << "Panel3" << true;
    QTest::newRow("bottom panel") << "Panel2" << true;
    QTest::newRow("banner") << "Panel4" << false;
    QTest::newRow("title") << "Label7" << false;
    QTest::newRow("summary") << "Label6" << false;
    QTest::newRow("digits") << "Label2" << false;
    QTest::newRow("seconds") << "Label4" << false;
    QTest::newRow("caption") << "Label3" << false;
    QTest::newRow("bar") << "Shape1" << false;
    QTest::newRow("percentage") << "Label9" << false;
    QTest::newRow("slogan") << "Label5" << false;
}

void TestTForm5::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(bool, closes);
    showForm();
    refresh();

    // The form is not its own child, so its name is matched before findChild is asked.
    QWidget* widget = target == m_form->objectName() ? m_form.get() : m_form->findChild<QWidget*>(target);
    QVERIFY(widget);
    // A bare spot: the window's left margin, a panel's top left corner, a control's middle.
    QPoint spot = widget->rect().center();
    if (widget == m_form.get())
        spot = QPoint(5, ScreenHeight / 2);
    else if (qobject_cast<QFrame*>(widget) && !qobject_cast<QLabel*>(widget) && target != "Shape1")
        spot = QPoint(3, 3);
    // Nothing lies under the spot, so the double click reaches the target itself and not a child.
    QCOMPARE(widget->childAt(spot), nullptr);

    QTest::mouseDClick(widget, Qt::LeftButton, {}, spot);
    // Only the window background and the three large panels close the form; the banner and the
    // controls ignore a double click.
    QCOMPARE(!m_form->isVisible(), closes);
    QCOMPARE(activeTimers().isEmpty(), closes);
}

void TestTForm5::clickDrawsTheNextSlogan_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("bottom panel") << "Panel2";
    QTest::newRow("slogan") << "Label5";
    QTest::newRow("slogan shadow") << "Label51";
}

void TestTForm5::clickDrawsTheNextSlogan()
{
    QFETCH(QString, target);
    showForm();

    // The screen's one generator: the colour draw at creation comes first.
    QRandomGenerator expected(Seed);
    ColourAnimation().draw(expected);
    // Then the slogan, its colour and the shadow's colour are drawn, in that order, from the same
    // generator.
    const QString expectedSlogan = Slogans::draw(expected);
    const QColor expectedColour = Slogans::drawColour(expected);
    const QColor expectedShadowColour = Slogans::drawColour(expected);

    auto* bottom = control<QFrame>("Panel2");
    QWidget* widget = bottom->findChild<QWidget*>(target);
    // A label is clicked at (5, 5), and the bare panel at (3, 3), clear of its children.
    QTest::mouseClick(widget ? widget : bottom, Qt::LeftButton, {}, widget ? QPoint(5, 5) : QPoint(3, 3));

    auto* slogan = control("Label5");
    auto* shadow = control("Label51");
    QCOMPARE(slogan->text(), expectedSlogan);
    QCOMPARE(slogan->palette().color(QPalette::WindowText), expectedColour);
    QCOMPARE(shadow->palette().color(QPalette::WindowText), expectedShadowColour);
    // The width margin after a click is 60, against 50 at show.
    QVERIFY(slogan->height() >= bottom->height() - 20 || slogan->width() >= bottom->width() - 60);
    QCOMPARE(slogan->pos(),
        QPoint((bottom->width() - slogan->width()) / 2, (bottom->height() - slogan->height()) / 2));
    QCOMPARE(shadow->text(), slogan->text());
    QCOMPARE(shadow->font(), slogan->font());
    const int offset = slogan->font().pointSize() / 30;
    QCOMPARE(shadow->pos(), slogan->pos() + QPoint(offset, offset));
    QVERIFY(m_form->isVisible());
}

// No design text ("45:04:0", "Label4", sample subjects) is ever seen: the show refreshes.
void TestTForm5::showRefreshesAtOnce()
{
    m_fields.subject.clear();
    showForm();
    QCOMPARE(control("Label2")->text(), QStringLiteral("01:00"));
    QCOMPARE(control("Label21")->text(), QStringLiteral("01:00"));
    QCOMPARE(control("Label4")->text(), QStringLiteral(":00"));
    QCOMPARE(control("Label9")->text(), QStringLiteral("50%"));
    QCOMPARE(control("Label6")->text(), QString());
    auto* right = control<QFrame>("Panel3");
    QCOMPARE(control("Label2")->x(), (right->width() - control("Label2")->width()) / 2);
}

// The seconds change just after each whole second of the clock: at 07:49:30.300 the next tick is due at
// 07:49:31 and a few milliseconds, not a second after the show.
void TestTForm5::secondsTickOnWholeSeconds()
{
    // 480 and 600 are minutes, 08:00 and 10:00; at 07:49:30 the start is 10 minutes 30 seconds
    // away, shown as 10 and :30.
    m_fields.begintime = 480;
    m_fields.dbegintime = 11;
    m_fields.endtime = 600;
    m_fields.dendtime = 131;
    m_clock.set(QTime(7, 49, 30, 300));
    showForm();
    auto* seconds = control("Label4");
    QCOMPARE(control("Label2")->text(), QStringLiteral("10"));
    QCOMPARE(seconds->text(), QStringLiteral(":30"));

    auto* ticker = m_form->findChild<AlignedTicker*>(QStringLiteral("Timer1"));
    QVERIFY(ticker);
    const int left = ticker->remainingTime();
    // The next whole second is 700 ms away; the lower bound allows for time spent showing, the
    // upper one for a millisecond of rounding.
    QVERIFY2(left > 400 && left <= 701, qPrintable(QString::number(left)));

    // QTRY waits in real time for the ticker to fire and read the fake clock, now past the second.
    m_clock.set(QTime(7, 49, 31, 1));
    QTRY_COMPARE_WITH_TIMEOUT(seconds->text(), QStringLiteral(":29"), 5000);
    // Ticking on the whole second, the next one is a full second away.
    QVERIFY(ticker->remainingTime() > 900);
}

void TestTForm5::summaryAlwaysFitsItsPanel_data()
{
    QTest::addColumn<QString>("atShow"); // the summary when the screen is shown
    QTest::addColumn<QString>("later"); // the summary a minute pass leaves

    const QString six
        = QStringLiteral("今日考试科目\r道德与法治 08:00  (120分钟)\r数学 10:40  (120分钟)\r"
                         "信息技术 14:30  (90分钟)\r化学 16:20  (60分钟)\r英语 17:30  (120分钟)\r"
                         "物理 19:40  (100分钟)");
    QTest::newRow("empty at show, six exams later") << QString() << six;
    QTest::newRow("one exam at show, six later")
        << QStringLiteral("今日考试科目\r语文 08:00  (120分钟)") << six;
    QTest::newRow("six at show, one later") << six << QStringLiteral("今日考试科目\r语文 08:00  (120分钟)");
}

// With six exams and long subject names nothing is cut at either edge, also after closing and showing again:
// the list is refitted whenever its text changes.
void TestTForm5::summaryAlwaysFitsItsPanel()
{
    QFETCH(QString, atShow);
    QFETCH(QString, later);
    auto* left = control<QFrame>("Panel1");
    auto* summary = control("Label6");
    // Called after each change, and again after closing and showing.
    const auto fitsWhole = [&] {
        QCOMPARE(summary->size(), textExtent(summary->font(), summary->text()));
        QVERIFY(summary->x() >= 0 && summary->y() >= 0);
        QVERIFY(summary->geometry().right() < left->width() && summary->geometry().bottom() < left->height());
        // Centred, and as large as the panel allows.
        QCOMPARE(summary->pos(),
            QPoint((left->width() - summary->width()) / 2, (left->height() - summary->height()) / 2));
        QFont larger = summary->font();
        larger.setPointSize(larger.pointSize() + 1);
        const QSize largerExtent = textExtent(larger, summary->text());
        // One point larger would reach the panel's width less 20 or its height less 30, so the
        // font is the largest that fits within those margins.
        QVERIFY(largerExtent.width() >= left->width() - 20 || largerExtent.height() >= left->height() - 30);
    };

    m_fields.subject = atShow;
    showForm();
    m_fields.subject = later;
    refresh();
    // summaryLines gives the label text expected for a raw subject.
    QCOMPARE(summary->text(), summaryLines(later));
    fitsWhole();

    // Closing and showing again reruns the layout, and the list must still fit.
    m_form->close();
    showForm();
    fitsWhole();
    m_fields.subject = atShow;
    refresh();
    // An empty summary leaves nothing to fit, so the check is made only for a real list.
    if (!atShow.isEmpty())
        fitsWhole();
}

void TestTForm5::showingAgainReadsTheTitleAndKeepsFontSizes()
{
    showForm();
    refresh();
    const int digitsSize = control("Label2")->font().pointSize();
    const int captionSize = control("Label3")->font().pointSize();
    const int titleSize = control("Label7")->font().pointSize();
    const QRect digitsPlace = control("Label2")->geometry();
    m_form->close();

    // The lambda given in init reads this, so the next show picks it up.
    m_title = QStringLiteral("实验学校考试自动广播系统");
    showForm();
    QCOMPARE(control("Label7")->text(), m_title);
    QCOMPARE(control("Label8")->text(), m_title);
    QVERIFY(control("Label7")->font().pointSize() >= titleSize);
    // No font shrinks; the caption, still at its bound with the same text, keeps its size.
    QVERIFY(control("Label2")->font().pointSize() >= digitsSize);
    // The caption's text is the same and its size was already at its bound, so its size is
    // unchanged.
    QCOMPARE(control("Label3")->font().pointSize(), captionSize);
    // The layout runs again and ends with a refresh, which centres the digits by their own width.
    QVERIFY(control("Label2")->geometry() != digitsPlace);
    QCOMPARE(control("Label2")->x(), (control<QFrame>("Panel3")->width() - control("Label2")->width()) / 2);
}

int main(int argc, char** argv)
{
    // A fixed screen, so the layout's arithmetic can be checked to the pixel.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // Without the config file the screen would not be fixed, so the run ends with status 1.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // 96 DPI and a device pixel ratio of 1 make logical and device pixels the same, so the layout
    // numbers are exact.
    file.write(QStringLiteral(R"({"screens": [{"name": "countdown", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(ScreenWidth)
                   .arg(ScreenHeight)
                   .toUtf8());
    file.close();
    // Must be set before QApplication is built, because the platform plugin and its screen are
    // chosen then; dir lives until main returns, so the file still exists when it is read.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());

    QApplication app(argc, argv);
    TestTForm5 test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tform5.moc"
