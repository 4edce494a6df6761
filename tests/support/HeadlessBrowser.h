#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebSocket>
#include <QtEndian>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

// Debian's headless Chromium, driven over the DevTools protocol: a page as a real browser loads, runs and
// paints it. Every wait spins the event loop, so a server living in the test process keeps answering.
//
// The browser's own clock can be moved with libfaketime through setEnvironment():
// LD_PRELOAD=<libfaketime.so.1> and FAKETIME="-1h" make the page's Date an hour behind while
// performance.now() and timers still run at the normal rate. Leave the monotonic clock faked (libfaketime's
// default): with FAKETIME_DONT_FAKE_MONOTONIC=1 Chromium never comes up.
class HeadlessBrowser
{
public:
    // Desktop lays the page out at the window's width with a mouse; Mobile as a phone does (the page's
    // viewport meta tag counts, the pointer is a finger).
    enum class Viewport { Desktop, Mobile };

    HeadlessBrowser() = default;
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;
    ~HeadlessBrowser() { stop(); }

    // Variables added to the browser's environment; takes effect at the next start().
    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    // Starts the browser with a fresh profile and a viewport of exactly `size` CSS pixels at device scale 1,
    // and loads `url` (see navigate()). False, with the reason and the end of the browser's own output in
    // error(), when Chromium is missing or does not come up within 20 s.
    bool start(const QUrl& url, QSize size = { 1920, 1080 }, Viewport viewport = Viewport::Desktop)
    {
        stop();
        m_error.clear();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (program.isEmpty())
            return fail(QStringLiteral("chromium is not installed (scripts/install-deps installs it)"));
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid())
            return fail(QStringLiteral("no temporary folder: %1").arg(m_folder->errorString()));
        m_size = size;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_environment);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        // Chromium talks a lot on stderr; a file keeps it out of the test's output and never blocks it.
        m_process->setStandardErrorFile(logPath());
        // A process group of its own, so that the destructor ends the renderers and helpers too; and killed
        // with the test process should that die before the destructor runs.
        m_process->setChildProcessModifier([] {
            setsid();
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        const QString profile = m_folder->filePath(QStringLiteral("profile"));
        m_process->start(program,
            { QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + profile,
                QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--no-proxy-server"), QStringLiteral("--disable-dev-shm-usage"),
                QStringLiteral("--hide-scrollbars"),
                QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                QStringLiteral("--force-device-scale-factor=1"),
                QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-renderer-backgrounding"),
                QStringLiteral("--disable-background-timer-throttling"),
                QStringLiteral("--disable-backgrounding-occluded-windows"), QStringLiteral("about:blank") });
        if (!m_process->waitForStarted(5000))
            return fail(QStringLiteral("chromium did not start: %1").arg(m_process->errorString()));

        const QDeadlineTimer deadline(20000);
        const int port = devToolsPort(profile, deadline);
        if (port == 0)
            return false;
        const QUrl page = pageTarget(port, deadline);
        if (page.isEmpty() || !connectTo(page, deadline))
            return false;
        const int remaining = int(qMax<qint64>(1, deadline.remainingTime()));
        return command(QStringLiteral("Page.enable"), {}, remaining)
            && command(QStringLiteral("Page.setLifecycleEventsEnabled"),
                { { QStringLiteral("enabled"), true } }, remaining)
            && command(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                { { QStringLiteral("width"), size.width() }, { QStringLiteral("height"), size.height() },
                    { QStringLiteral("deviceScaleFactor"), 1 },
                    { QStringLiteral("mobile"), viewport == Viewport::Mobile } },
                remaining)
            && command(QStringLiteral("Emulation.setTouchEmulationEnabled"),
                { { QStringLiteral("enabled"), viewport == Viewport::Mobile } }, remaining)
            && navigate(url);
    }

    // Ends the browser and all its processes at once, as a closed laptop lid ends its connections.
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_process->processId()), SIGKILL);
            m_process->waitForFinished(5000);
        }
        if (m_socket)
            m_socket->abort();
        m_socket.reset();
        m_process.reset();
        m_folder.reset();
    }

    // The value of a JavaScript expression in the page (a promise is awaited): a string, number, bool, or a
    // JSON object or array as QVariantMap / QVariantList. Invalid, with the reason in error(), when it
    // throws, gives undefined or no answer comes within timeoutMs.
    QVariant evaluate(const QString& expression, int timeoutMs = 5000)
    {
        m_error.clear();
        const auto result = command(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), expression }, { QStringLiteral("returnByValue"), true },
                { QStringLiteral("awaitPromise"), true } },
            timeoutMs);
        if (!result)
            return {};
        if (result->contains(QStringLiteral("exceptionDetails"))) {
            const QJsonObject details = result->value(QStringLiteral("exceptionDetails")).toObject();
            const QString description = details.value(QStringLiteral("exception"))
                                            .toObject()
                                            .value(QStringLiteral("description"))
                                            .toString();
            fail(QStringLiteral("%1 threw: %2")
                     .arg(expression,
                         description.isEmpty() ? details.value(QStringLiteral("text")).toString()
                                               : description));
            return {};
        }
        const QJsonObject value = result->value(QStringLiteral("result")).toObject();
        if (!value.contains(QStringLiteral("value"))) {
            const QString unserializable
                = value.value(QStringLiteral("unserializableValue")).toString(); // NaN, ...
            fail(QStringLiteral("%1 gave %2")
                     .arg(expression,
                         unserializable.isEmpty() ? value.value(QStringLiteral("type")).toString()
                                                  : unserializable));
            return {};
        }
        return value.value(QStringLiteral("value")).toVariant();
    }

    // Evaluates `expression` about every 100 ms until it gives true (the bool, not any truthy value); false
    // when it has not within timeoutMs (the last poll may take up to half a second more), with its last value
    // or error in error().
    bool waitFor(const QString& expression, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // A poll sent just before the deadline still gets time to answer.
            const QVariant value = evaluate(expression, int(qMax<qint64>(500, deadline.remainingTime())));
            if (value.typeId() == QMetaType::Bool && value.toBool())
                return true;
            const QString last = value.isValid()
                ? QString::fromUtf8(QJsonDocument(QJsonArray { QJsonValue::fromVariant(value) })
                                        .toJson(QJsonDocument::Compact))
                : m_error;
            if (deadline.remainingTime() < 100 || !running())
                return fail(QStringLiteral("%1 was not true within %2 ms; last: %3")
                                .arg(expression)
                                .arg(timeoutMs)
                                .arg(last));
            pause(100);
        }
    }

    // Loads `url` (the current one again: a reload) and waits until its load event, 20 s at most. False when
    // the browser could not load it (the server refused, ...) or the page did not finish loading.
    bool navigate(const QUrl& url)
    {
        m_error.clear();
        const int timeoutMs = 20000;
        const auto result = command(QStringLiteral("Page.navigate"),
            { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) } }, timeoutMs);
        if (!result)
            return false;
        const QString failure = result->value(QStringLiteral("errorText")).toString();
        if (!failure.isEmpty())
            return fail(QStringLiteral("%1 did not load: %2").arg(url.toString(), failure));
        const QString loader = result->value(QStringLiteral("loaderId")).toString();
        if (loader.isEmpty()) // a move within the same document loads nothing
            return true;
        if (!waitUntil([&] { return m_loaded.contains(loader); }, timeoutMs))
            return fail(
                QStringLiteral("%1 did not finish loading within %2 ms%3")
                    .arg(url.toString())
                    .arg(timeoutMs)
                    .arg(running() ? QString() : QStringLiteral("; the browser went away: ") + logTail()));
        return true;
    }

    // The viewport as a PNG of exactly the size given to start(); empty, with the reason in error(), on
    // failure.
    QByteArray screenshot()
    {
        m_error.clear();
        const auto result = command(QStringLiteral("Page.captureScreenshot"),
            { { QStringLiteral("format"), QStringLiteral("png") } }, 20000);
        if (!result)
            return {};
        const QByteArray png
            = QByteArray::fromBase64(result->value(QStringLiteral("data")).toString().toLatin1());
        // The PNG header holds the size right after the signature: IHDR width and height, big-endian.
        const QSize shot = png.size() < 24 ? QSize()
                                           : QSize(qFromBigEndian<qint32>(png.constData() + 16),
                                               qFromBigEndian<qint32>(png.constData() + 20));
        if (shot != m_size) {
            fail(QStringLiteral("the screenshot is %1x%2, not %3x%4")
                     .arg(shot.width())
                     .arg(shot.height())
                     .arg(m_size.width())
                     .arg(m_size.height()));
            return {};
        }
        return png;
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString& reason)
    {
        m_error = reason;
        return false;
    }

    bool running() const
    {
        return m_process && m_process->state() == QProcess::Running && m_socket
            && m_socket->state() == QAbstractSocket::ConnectedState;
    }

    QString logPath() const { return m_folder->filePath(QStringLiteral("chromium.log")); }

    // The last 2 KB of what the browser wrote to stderr.
    QString logTail() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        log.seek(qMax<qint64>(0, log.size() - 2048));
        return QString::fromUtf8(log.readAll());
    }

    // Runs the event loop for `ms`.
    static void pause(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Runs the event loop until `done` (checked after every message from the browser), the browser goes away
    // or timeoutMs passes.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired() || !running())
                return false;
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
            QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
            timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
            m_wake = &loop;
            loop.exec();
            m_wake = nullptr;
        }
        return true;
    }

    // The port Chromium chose, from the DevToolsActivePort file it writes into the profile once it listens.
    int devToolsPort(const QString& profile, const QDeadlineTimer& deadline)
    {
        QFile file(profile + QStringLiteral("/DevToolsActivePort"));
        while (!deadline.hasExpired()) {
            if (m_process->state() != QProcess::Running) {
                fail(QStringLiteral("chromium ended before it listened: %1").arg(logTail()));
                return 0;
            }
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                file.close();
                if (text.contains('\n')) // both lines written
                    return text.left(text.indexOf('\n')).toInt();
            }
            pause(50);
        }
        fail(QStringLiteral("chromium did not listen within 20 s: %1").arg(logTail()));
        return 0;
    }

    // The DevTools address of the browser's tab.
    QUrl pageTarget(int port, const QDeadlineTimer& deadline)
    {
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)));
            request.setTransferTimeout(int(qMax<qint64>(1, deadline.remainingTime())));
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
            for (const QJsonValue& target : targets) {
                if (target[QStringLiteral("type")].toString() == QStringLiteral("page"))
                    return QUrl(target[QStringLiteral("webSocketDebuggerUrl")].toString());
            }
            pause(50);
        }
        fail(QStringLiteral("chromium showed no page: %1").arg(logTail()));
        return {};
    }

    bool connectTo(const QUrl& page, const QDeadlineTimer& deadline)
    {
        m_socket = std::make_unique<QWebSocket>();
        m_socket->setProxy(QNetworkProxy::NoProxy);
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(),
            [this](const QString& text) { received(text); });
        QEventLoop loop;
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        m_socket->open(page);
        loop.exec();
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return fail(QStringLiteral("no DevTools connection to %1: %2")
                            .arg(page.toString(), m_socket->errorString()));
        return true;
    }

    void received(const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QStringLiteral("id"))) {
            if (message.value(QStringLiteral("id")).toInteger() == m_awaited) {
                m_reply = message;
                m_replied = true;
            }
        } else if (message.value(QStringLiteral("method")).toString()
            == QStringLiteral("Page.lifecycleEvent")) {
            const QJsonObject params = message.value(QStringLiteral("params")).toObject();
            if (params.value(QStringLiteral("name")).toString() == QStringLiteral("load"))
                m_loaded.insert(params.value(QStringLiteral("loaderId")).toString());
        }
        if (m_wake)
            m_wake->quit();
    }

    // Sends a DevTools command and waits for its answer's result; an answer that comes after timeoutMs is
    // dropped.
    std::optional<QJsonObject> command(const QString& method, const QJsonObject& params, int timeoutMs)
    {
        if (!running()) {
            fail(QStringLiteral("%1: the browser is not running%2")
                     .arg(method, m_folder ? QStringLiteral("; it said: ") + logTail() : QString()));
            return {};
        }
        m_awaited = ++m_lastId;
        m_replied = false;
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(
            QJsonObject { { QStringLiteral("id"), m_awaited }, { QStringLiteral("method"), method },
                { QStringLiteral("params"), params } }).toJson(QJsonDocument::Compact)));
        const bool answered = waitUntil([this] { return m_replied; }, timeoutMs);
        m_awaited = -1;
        if (!answered) {
            fail(QStringLiteral("%1: no answer within %2 ms%3")
                     .arg(method)
                     .arg(timeoutMs)
                     .arg(running() ? QString() : QStringLiteral("; the browser went away: ") + logTail()));
            return {};
        }
        if (m_reply.contains(QStringLiteral("error"))) {
            fail(QStringLiteral("%1: %2").arg(method,
                m_reply.value(QStringLiteral("error"))
                    .toObject()
                    .value(QStringLiteral("message"))
                    .toString()));
            return {};
        }
        return m_reply.value(QStringLiteral("result")).toObject();
    }

    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QWebSocket> m_socket;
    QSize m_size;
    QString m_error;
    qint64 m_lastId = 0;
    qint64 m_awaited = -1;
    bool m_replied = false;
    QJsonObject m_reply;
    QSet<QString> m_loaded; // loaders whose document has fired its load event
    QEventLoop* m_wake = nullptr;
};
