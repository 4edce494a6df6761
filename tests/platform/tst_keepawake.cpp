#include "platform/KeepAwake.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// Runs on a real X display (the test suite starts Xvfb): with a one-second screen-saver timeout, the saver must not
// come on while the inhibition is held, and must come on again once it is released.
class TestKeepAwake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void holdKeepsTheScreenSaverAway();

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

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestKeepAwake test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keepawake.moc"
