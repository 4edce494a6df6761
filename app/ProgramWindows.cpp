/*
 * Builds the running program from the services passed in and wires its parts with signals: the
 * exam run feeds the journal, the pre-flight check, the countdown and room-screen notices and the
 * main window, whose buttons bring the other windows forward. The constructor depends on the
 * header's member order, because members are built in declaration order and later ones take
 * references to earlier ones, such as run before form5 and rooms, and settings and rooms before
 * roomScreenWindow. The free functions name the application and stop a second start before
 * anything is built.
 */
#include "app/ProgramWindows.h"

#include "app/AppServices.h"
#include "app/SessionGuard.h"
#include "platform/Branding.h"
#include "platform/MessageService.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QGuiApplication>

ProgramWindows::ProgramWindows(QGuiApplication& app, const AppServices& services)
    : run(services.folders, *services.clock, services.output, services.speech)
    , journal(QDir(services.folders.writeDir()).filePath(QStringLiteral("播放记录")))
    , form1(run, *services.messages)
    , form5(run.fields(), *services.clock, [this] { return run.title(); })
    , form6(services.folders, &form1)
    , journalWindow(journal, *services.clock)
    , planWindow(run, *services.messages, { journal.folder() })
    , startCheck(run, { journal.folder() })
    , settings(SettingsFile::path(services.folders.writeDir()))
    , rooms(run)
    , roomScreenWindow(rooms, settings, *services.messages)
{
    journal.follow(run);
    // The pointer is copied out so the lambdas hold the MessageService itself, not the services
    // reference, which is only known to live through this call.
    MessageService* messages = services.messages;
    QObject::connect(&journal, &Journal::writeFailed, &form1,
        [messages](const QString& message) { messages->error(message); });
    QObject::connect(&form1, &TForm1::journalRequested, &journalWindow, [this] {
        journalWindow.showToday();
        bringToFront(journalWindow);
    });
    QObject::connect(&form1, &TForm1::planRequested, &planWindow, [this] { bringToFront(planWindow); });
    QObject::connect(
        &form1, &TForm1::roomScreensRequested, &roomScreenWindow, [this] { bringToFront(roomScreenWindow); });
    QObject::connect(&run, &ExamRun::started, &startCheck, &PreflightRun::start);
    QObject::connect(
        &startCheck, &PreflightRun::finished, &form1, [messages](const QList<CheckResult>& results) {
            // An empty summary shows nothing, and the run has started either way.
            const QString summary = preflightSummary(results);
            if (!summary.isEmpty())
                messages->error(QStringLiteral("开考前检查发现以下问题（广播已照常启动）：\n") + summary);
        });

    // The countdown screen may hide the main window, and the rooms see no window of it: both name the newest
    // miss too.
    QObject::connect(&run, &ExamRun::missesChanged, &form5, [this] {
        // first() is the newest miss, as the alarm lists them. For example, three misses give
        // "共3条" with the first one's summary, and none gives an empty notice that clears both
        // screens.
        const QList<AnnouncementRecord>& misses = run.misses();
        const QString notice = misses.isEmpty()
            ? QString()
            : QStringLiteral("广播未能播出（共%1条）：%2。请到主窗口处理。")
                  .arg(misses.size())
                  .arg(misses.first().summary());
        form5.setNotice(notice);
        rooms.setNotice(notice);
    });
    const SettingsFile::RoomScreen roomScreen = SettingsFile::readRoomScreen(settings);
    // Room screens serve from construction only when the settings enable them, on the stored port.
    if (roomScreen.enabled)
        rooms.apply(true, quint16(roomScreen.port));
    form1.setCountdownWindow(&form5);
    form1.setHelpWindow(&form6);
    installSessionGuard(app, *services.messages);
    // Queued: the journal line of the Announcement that "退出" waited for is written first.
    QObject::connect(&form1, &TForm1::exited, &app, &QGuiApplication::quit, Qt::QueuedConnection);
}

void ProgramWindows::answerLaterStarts(SingleInstance& instance)
{
    QObject::connect(&instance, &SingleInstance::frontRequested, &form1, [this] {
        // Only the minimised bit is cleared, so a maximised state stays as it was.
        form1.setWindowState(form1.windowState() & ~Qt::WindowMinimized);
        bringToFront(form1);
    });
}

void ProgramWindows::bringToFront(QWidget& window)
{
    // show() brings back a hidden window, raise() puts it above the others and activateWindow()
    // gives it the keyboard focus.
    window.show();
    window.raise();
    window.activateWindow();
}

void nameApplication()
{
    QGuiApplication::setApplicationName(QStringLiteral("lanzhong"));
    QGuiApplication::setApplicationVersion(QStringLiteral("2.7"));
    // No display name: Qt would append it to every other window's caption ("设置 — …").
    QGuiApplication::setDesktopFileName(QStringLiteral("lanzhong"));
}

bool claimOnlyCopy(SingleInstance& instance, MessageService& messages)
{
    // The first copy's claim succeeds. A later copy only tells the user and signals the running
    // one.
    if (instance.claim())
        return true;
    messages.inform(Branding::applicationTitle() + QStringLiteral("已经在运行。"));
    instance.askRunningCopyToFront();
    return false;
}
