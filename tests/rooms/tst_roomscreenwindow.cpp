#include "engine/ExamRun.h"
#include "platform/IniFile.h"
#include "rooms/RoomAddresses.h"
#include "rooms/RoomClient.h"
#include "rooms/RoomScreenWindow.h"
#include "rooms/RoomService.h"
#include "settings/SettingsFile.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// "教室屏幕" as the exam office uses it: switched on at a port, kept in auto.ini, a port taken by another
// program said plainly, switched off.
class TestRoomScreenWindow : public QObject
{
    Q_OBJECT
private slots:
    void switchedOnAndOff();
    void settingsThatCannotBeWritten();
};

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any);
    return probe.serverPort();
}

struct Window
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    FakeMessages messages;
    ExamRun run { ProgramFolders::portable(dir.path()), clock, &output, &speech };
    RoomService service { run };
    IniFile settings { SettingsFile::path(dir.path()) };
    RoomScreenWindow window { service, settings, messages };
};

} // namespace

void TestRoomScreenWindow::switchedOnAndOff()
{
    Window w;
    QVERIFY(!w.window.CheckBox1->isChecked());
    QCOMPARE(w.window.SpinEdit1->value(), 8700);
    QCOMPARE(w.window.Label1->text(), QStringLiteral("教室屏幕未开启。"));

    const quint16 port = freePort();
    w.window.SpinEdit1->setValue(port);
    w.window.CheckBox1->click();
    QTRY_COMPARE(w.service.status(), RoomService::Status::Listening);
    QCOMPARE(w.window.Label1->text(), QStringLiteral("教室屏幕已开启（端口 %1），正在显示的考场：0 个。").arg(port));
    const SettingsFile::RoomScreen stored = SettingsFile::readRoomScreen(w.settings);
    QVERIFY(stored.enabled);
    QCOMPARE(stored.port, int(port));
    QVERIFY(RoomClient::get(port, "/").startsWith("HTTP/1.1 200 OK"));

    // One row per address of this computer, with its QR code; or, off any network, a word on why there is none.
    const QList<QUrl> addresses = roomAddresses(port);
    const QList<QLabel*> shown = w.window.Addresses->findChildren<QLabel*>(QStringLiteral("Address"));
    QCOMPARE(shown.size(), addresses.size());
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(shown.at(i)->text(), addresses.at(i).toString());
    if (addresses.isEmpty())
        QVERIFY(w.window.Addresses->findChild<QLabel*>()->text().startsWith(QStringLiteral("本机没有连接局域网")));
    const QImage code = qrCode(QStringLiteral("http://192.168.1.20:8700/"), 4);
    QVERIFY(!code.isNull());
    QCOMPARE(code.width(), code.height());

    // A port another program holds: said in the window, and the service is not listening anywhere.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any));
    w.window.SpinEdit1->setValue(taken.serverPort());
    w.window.Button1->click();
    QTRY_COMPARE(w.service.status(), RoomService::Status::Failed);
    QCOMPARE(w.window.Label1->text(),
        QStringLiteral("教室屏幕未能开启：端口 %1 已被其他程序占用，请换一个端口。广播不受影响。").arg(taken.serverPort()));
    QVERIFY(RoomClient::get(port, "/").isEmpty());

    w.window.CheckBox1->click();
    QCOMPARE(w.service.status(), RoomService::Status::Off);
    QVERIFY(!SettingsFile::readRoomScreen(w.settings).enabled);
    QVERIFY(w.messages.all.isEmpty());
}

// auto.ini that cannot be written: the error is shown, and the rooms are served today all the same.
void TestRoomScreenWindow::settingsThatCannotBeWritten()
{
    Window w;
    QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("auto.ini")));
    w.window.SpinEdit1->setValue(freePort());
    w.window.CheckBox1->click();
    QCOMPARE(w.messages.errors.size(), 1);
    QVERIFY(w.messages.errors.first().contains(QStringLiteral("auto.ini")));
    QTRY_COMPARE(w.service.status(), RoomService::Status::Listening);
}

QTEST_MAIN(TestRoomScreenWindow)
#include "tst_roomscreenwindow.moc"
