#include "app/ProgramWindows.h"

#include "app/AppServices.h"
#include "app/SessionGuard.h"

#include <QGuiApplication>
#include <QLabel>

ProgramWindows::ProgramWindows(QGuiApplication& app, const AppServices& services)
    : form1(services)
    , form5(form1.fields(), *services.clock, [this] { return form1.Label25->text(); })
    , form6(&form1)
{
    form1.setCountdownWindow(&form5);
    form1.setHelpWindow(&form6);
    installSessionGuard(app, *services.messages);
    QObject::connect(&form1, &TForm1::exited, &app, &QGuiApplication::quit);
}
