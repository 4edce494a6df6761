#include "rooms/RoomAddresses.h"

#include <QNetworkInterface>
#include <QPainter>

#include <memory>
#include <qrencode.h>

QList<QUrl> roomAddresses(quint16 port)
{
    QList<QUrl> ipv4;
    QList<QUrl> ipv6;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            QUrl url;
            url.setScheme(QStringLiteral("http"));
            url.setHost(address.toString());
            url.setPort(port);
            url.setPath(QStringLiteral("/"));
            (address.protocol() == QAbstractSocket::IPv4Protocol ? ipv4 : ipv6).append(url);
        }
    }
    // Within each protocol, addresses keep the order the interfaces reported them in.
    return ipv4 + ipv6;
}

QImage qrCode(const QString& text, int moduleSize)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    constexpr int QuietZone = 4;
    // Example: a symbol 25 modules wide at 4 pixels per module gives (25 + 8) * 4 = 132 pixels a
    // side.
    const int side = (code->width + 2 * QuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each module's byte says whether it is dark.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(
                    (x + QuietZone) * moduleSize, (y + QuietZone) * moduleSize, moduleSize, moduleSize, Qt::black);
        }
    }
    return image;
}
