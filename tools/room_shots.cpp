// Screenshots of the room screen's page, as a wall display and as a phone show it, for the documentation.
// Usage: room_shots <url of the page> <output folder>
#include "support/HeadlessBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// Opens the page afresh at `size`, waits until it shows its first state and saves the view.
bool shoot(const QUrl& url, QSize size, HeadlessBrowser::Viewport viewport, const QString& path)
{
    HeadlessBrowser browser;
    QByteArray png;
    if (browser.start(url, size, viewport)
        && browser.waitFor(QStringLiteral("document.body.dataset.ready === \"1\""), 20000))
        png = browser.screenshot();
    QFile file(path);
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        qCritical("room_shots: %s: %s", qPrintable(path),
            qPrintable(png.isEmpty() ? browser.error() : file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        qCritical("usage: room_shots <url> <output folder>");
        return 2;
    }
    const QUrl url = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        qCritical("room_shots: cannot create %s", argv[2]);
        return 1;
    }
    const bool ok = shoot(url, { 1920, 1080 }, HeadlessBrowser::Viewport::Desktop,
                        out.filePath(QStringLiteral("room-1920x1080.png")))
        && shoot(url, { 390, 844 }, HeadlessBrowser::Viewport::Mobile,
            out.filePath(QStringLiteral("room-390x844.png")));
    return ok ? 0 : 1;
}
