/*
 * Reads timedate1's NTPSynchronized property through a blocking Properties.Get call on the system
 * bus, and maps the answer to a State.
 */
#include "platform/ClockSync.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

ClockSync::State ClockSync::query(QString* why, int timeoutMs)
{
    // Every Unknown result passes through here, so *why is written only when the caller passed a
    // pointer.
    const auto unknown = [why](const QString& reason) {
        if (why)
            *why = reason;
        return State::Unknown;
    };
    const QString noService = QStringLiteral("本机没有 timedate1 服务");
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return unknown(noService);
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"),
        QStringLiteral("/org/freedesktop/timedate1"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTPSynchronized");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    // An error reply or an empty answer. The error name tells a timeout apart from a missing
    // service.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            return unknown(QStringLiteral("timedate1 服务无响应"));
        return unknown(noService);
    }
    // Get wraps the property in a D-Bus variant, so it is unwrapped before its type is checked.
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    if (value.typeId() != QMetaType::Bool)
        return unknown(QStringLiteral("timedate1 服务的回答无法识别"));
    return value.toBool() ? State::Synchronized : State::NotSynchronized;
}
