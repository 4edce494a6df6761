#include "platform/KeepAwake.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Records how often the inhibition was taken and given back.
class FakeInhibitor final : public ScreenInhibitor
{
public:
    void refresh() override { ++refreshes; }
    QString method() const override { return inhibited ? QStringLiteral("fake") : QString(); }

    bool inhibited = false;
    int inhibits = 0;
    int refreshes = 0;

protected:
    void inhibit(const QString&) override
    {
        QVERIFY(!inhibited);
        inhibited = true;
        ++inhibits;
    }
    void uninhibit() override
    {
        QVERIFY(inhibited);
        inhibited = false;
    }
};

} // namespace

// The holds of several windows on one inhibition, and the real inhibition on an X display (the test suite
// starts Xvfb): with a one-second screen-saver timeout, the saver must not come on while the inhibition is
// held, and must come on again once it is released.
class TestKeepAwake : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void holdsAreCountedPerHolder_data();
    void holdsAreCountedPerHolder();
    void holdKeepsTheScreenSaverAway();
    void lastHolderDecides();

private:
    bool saverOnAfterIdle();
    Display* m_display = nullptr;
};

void TestKeepAwake::initTestCase()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        QSKIP("needs an X display");
    m_display = x11->display();
    XSetScreenSaver(m_display, 1, 0, DontPreferBlanking, AllowExposures);
}

void TestKeepAwake::cleanupTestCase()
{
    if (m_display)
        XSetScreenSaver(m_display, 0, 0, DefaultBlanking, DefaultExposures);
}

void TestKeepAwake::holdsAreCountedPerHolder_data()
{
    QTest::addColumn<QString>(
        "steps"); // holder (m: main window, c: countdown) then + hold, - release, r refresh
    QTest::addColumn<bool>("inhibited");
    QTest::addColumn<int>("inhibits");
    QTest::addColumn<int>("refreshes");

    QTest::newRow("Stop while the countdown is shown") << "m+ c+ m-" << true << 1 << 0;
    QTest::newRow("countdown closed, then Stop") << "m+ c+ c- m-" << false << 1 << 0;
    QTest::newRow("one holder releasing twice") << "m+ c+ m- m-" << true << 1 << 0;
    QTest::newRow("one holder holding twice") << "m+ m+ c+ m- c-" << false << 1 << 0;
    QTest::newRow("taken again after all released") << "m+ m- c+" << true << 2 << 0;
    QTest::newRow("release without hold") << "c- m+ c-" << true << 1 << 0;
    QTest::newRow("refresh only while holding") << "m+ mr cr m- mr" << false << 1 << 1;
}

void TestKeepAwake::holdsAreCountedPerHolder()
{
    QFETCH(QString, steps);
    QFETCH(bool, inhibited);
    QFETCH(int, inhibits);
    QFETCH(int, refreshes);

    FakeInhibitor inhibitor;
    {
        KeepAwake main(QStringLiteral("main"), inhibitor);
        KeepAwake countdown(QStringLiteral("countdown"), inhibitor);
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            KeepAwake& holder = step.at(0) == QLatin1Char('m') ? main : countdown;
            switch (step.at(1).toLatin1()) {
            case '+':
                holder.hold();
                break;
            case '-':
                holder.release();
                break;
            default:
                holder.refresh();
                break;
            }
        }
        QCOMPARE(inhibitor.inhibited, inhibited);
        QCOMPARE(inhibitor.holds(), int(main.isHeld()) + int(countdown.isHeld()));
        QCOMPARE(inhibitor.inhibits, inhibits);
        QCOMPARE(inhibitor.refreshes, refreshes);
    }
    // Holders that go away give their holds back.
    QVERIFY(!inhibitor.inhibited);
    QCOMPARE(inhibitor.holds(), 0);
}

bool TestKeepAwake::saverOnAfterIdle()
{
    XResetScreenSaver(m_display);
    XFlush(m_display);
    QTest::qWait(2500);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info);
    const bool on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

void TestKeepAwake::holdKeepsTheScreenSaverAway()
{
    QVERIFY(saverOnAfterIdle()); // the display really has a screen saver that comes on

    KeepAwake keepAwake(QStringLiteral("test"));
    keepAwake.hold();
    QVERIFY(keepAwake.isHeld());
    QVERIFY(keepAwake.method().contains(QStringLiteral("x11-screensaver")));
    QVERIFY(!saverOnAfterIdle());
    keepAwake.refresh();
    QVERIFY(!saverOnAfterIdle());

    keepAwake.release();
    QVERIFY(saverOnAfterIdle());
}

// The X server itself counts screen-saver suspensions per client, but not DPMS; both go through the one
// count.
void TestKeepAwake::lastHolderDecides()
{
    KeepAwake main(QStringLiteral("main"));
    KeepAwake countdown(QStringLiteral("countdown"));
    main.hold();
    countdown.hold();
    main.release();
    main.release();
    QVERIFY(countdown.method().contains(QStringLiteral("x11-screensaver")));
    QCOMPARE(main.method(), QString());
    QVERIFY(!saverOnAfterIdle());
    countdown.release();
    QVERIFY(saverOnAfterIdle());
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestKeepAwake test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keepawake.moc"
