/*
 * Keeps the desktop session from logging off or shutting down while the application object exists.
 */
#include "app/SessionGuard.h"

#include "platform/MessageService.h"

#include <QGuiApplication>
#include <QSessionManager>

void installSessionGuard(QGuiApplication& app, MessageService& messages)
{
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&messages](QSessionManager& manager) {
        if (manager.allowsInteraction()) {
            messages.inform(QStringLiteral("考试自动广播系统正在运行，不能关闭电脑"));
            manager.release();
        }
        // This runs whether or not the user could be told.
        manager.cancel();
    });
}
