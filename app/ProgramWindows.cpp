#include "app/ProgramWindows.h"

#include "app/AppServices.h"
#include "app/SessionGuard.h"
#include "platform/Branding.h"
#include "platform/MessageService.h"
#include "platform/SingleInstance.h"

#include <QGuiApplication>
#include <QLabel>

ProgramWindows::ProgramWindows(QGuiApplication& app, const AppServices& services)
    : form1(services)
    , form5(form1.fields(), *services.clock, [this] { return form1.Label25->text(); })
    , form6(services.folders, &form1)
{
    form1.setCountdownWindow(&form5);
    form1.setHelpWindow(&form6);
    installSessionGuard(app, *services.messages);
    QObject::connect(&form1, &TForm1::exited, &app, &QGuiApplication::quit);
}

void ProgramWindows::answerLaterStarts(SingleInstance& instance)
{
    QObject::connect(&instance, &SingleInstance::frontRequested, &form1, [this] {
        form1.setWindowState(form1.windowState() & ~Qt::WindowMinimized);
        form1.show();
        form1.raise();
        form1.activateWindow();
    });
}

bool claimOnlyCopy(SingleInstance& instance, MessageService& messages)
{
    if (instance.claim())
        return true;
    messages.inform(Branding::applicationTitle() + QStringLiteral("已经在运行。"));
    instance.askRunningCopyToFront();
    return false;
}
