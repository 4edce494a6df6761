#include "e2e/Hearing.h"
#include "e2e/ProgramRun.h"
#include "platform/IniFile.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The Debian package as a school installs it: unpacked (dpkg-deb -x) into a root that is then made read-only,
// and started by an ordinary user with a fresh home (tests/package/check-package runs this so, with the
// package and the end-to-end driver beside this program). The program keeps that user's files in
// ~/.local/share/lanzhong and plays the installed sounds, unless the user has a recording of the same name
// there.
class TestInstalled : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsFromTheMenuCommand();
    void announcementHeard_data();
    void announcementHeard();

private:
    QString beside(const QString& name) const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(name);
    }
    QString programFolder() const { return m_root.filePath(QStringLiteral("usr/lib/lanzhong")); }

    QTemporaryDir m_root;
    // Held for the whole test: the virtual display resets whenever its last client leaves, and a program that
    // connects meanwhile is refused.
    Display* m_display = nullptr;
    std::unique_ptr<PrivateAudioServer> m_server;
    QList<SoundMeasure::Reference> m_references;
};

namespace {

const QString Title = QStringLiteral("岚钟考试自动广播系统");

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

struct ShownWindow
{
    QString title;
    QSize size;
};

// The program's top-level windows shown on the display (WM_CLASS "lanzhong"), with their titles.
QList<ShownWindow> shownProgramWindows(Display* display)
{
    QList<ShownWindow> shown;
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        XClassHint hint {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || !XGetClassHint(display, children[i], &hint))
            continue;
        const bool ours
            = qstricmp(hint.res_name, "lanzhong") == 0 || qstricmp(hint.res_class, "lanzhong") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!ours)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* name = nullptr;
        QString title;
        if (XGetWindowProperty(
                display, children[i], netWmName, 0, 1024, False, utf8, &type, &format, &items, &left, &name)
                == Success
            && name) {
            title = QString::fromUtf8(reinterpret_cast<const char*>(name), qsizetype(items));
            XFree(name);
        }
        shown.append({ title, QSize(attributes.width, attributes.height) });
    }
    XFree(children);
    return shown;
}

} // namespace

void TestInstalled::initTestCase()
{
    QVERIFY2(geteuid() != 0, "run by tests/package/check-package, as an ordinary user");
    QVERIFY2(!ProgramRun::fakeTimeLibrary().isEmpty(),
        "libfaketime is missing (scripts/install-deps installs it)");
    QVERIFY(run(QStringLiteral("dpkg-deb"),
        { QStringLiteral("-x"), beside(QStringLiteral("lanzhong.deb")), m_root.path() }));
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("/lanzhong")).isExecutable());
    QCOMPARE(QFileInfo(m_root.filePath(QStringLiteral("usr/bin/lanzhong"))).symLinkTarget(),
        programFolder() + QStringLiteral("/lanzhong"));
    QVERIFY(run(QStringLiteral("chmod"), { QStringLiteral("-R"), QStringLiteral("a-w"), m_root.path() }));
    QFile probe(programFolder() + QStringLiteral("/probe"));
    QVERIFY2(!probe.open(QIODevice::WriteOnly), "the installed program's folder can be written");
    m_display = XOpenDisplay(nullptr);
    QVERIFY2(m_display, "no display (check-package runs this under xvfb-run)");

    m_server = std::make_unique<PrivateAudioServer>();
    QVERIFY2(m_server->start() && MonitorRecording::serverAvailable(),
        "no audio server can be started (pulseaudio)");
    m_references = Hearing::references({}, programFolder());
}

void TestInstalled::cleanupTestCase()
{
    if (m_display)
        XCloseDisplay(m_display);
    run(QStringLiteral("chmod"), { QStringLiteral("-R"), QStringLiteral("u+w"), m_root.path() });
}

// The menu entry's command: the main window shows, alone (no message about a file that could not be written),
// and the start counter is kept in the user's data folder.
void TestInstalled::startsFromTheMenuCommand()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral(".local/share/lanzhong/auto.ini"));
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    program.setProcessEnvironment(environment);
    program.start(m_root.filePath(QStringLiteral("usr/bin/lanzhong")), QStringList());
    QVERIFY(program.waitForStarted(5000));

    QList<ShownWindow> shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown = shownProgramWindows(m_display)).size() >= 1 && QFileInfo::exists(settings), 30000);
    QTest::qWait(1000); // a message box would follow the main window at once
    shown = shownProgramWindows(m_display);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, Title);
    QCOMPARE(shown.first().size, QSize(858, 647));
    QCOMPARE(
        QDir(QFileInfo(settings).path()).entryList(QDir::Files), QStringList { QStringLiteral("auto.ini") });
    QCOMPARE(IniFile(settings).readInteger(QStringLiteral("info"), QStringLiteral("totalnum"), 0), 1);
}

void TestInstalled::announcementHeard_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("heardVoice");
    QTest::newRow("the installed voice") << false << "c01.wav";
    // The user's own c01.wav (here the installed a01.wav under that name) replaces the installed one.
    QTest::newRow("a recording in the data folder") << true << "a01.wav";
}

// 语文 at 08:00: at 07:52 the bell and Announcement 1 in the female voice, "c01.wav".
void TestInstalled::announcementHeard()
{
    QFETCH(bool, recorded);
    QFETCH(QString, heardVoice);
    QTemporaryDir home;
    const QDir data(home.filePath(QStringLiteral(".local/share/lanzhong")));
    if (recorded) {
        QVERIFY(data.mkpath(QStringLiteral(".")));
        QVERIFY(QFile::copy(
            programFolder() + QStringLiteral("/a01.wav"), data.filePath(QStringLiteral("c01.wav"))));
    }

    ProgramRun run(false);
    run.setDriver(beside(QStringLiteral("e2e_driver")));
    run.setProgramFolder(programFolder());
    run.setEnvironment(QStringLiteral("HOME"), home.path());
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.setSeconds(7);
    MonitorRecording recording;
    PcmSound heard;
    const QTime bell(7, 52);
    QVERIFY2(Hearing::recordRun(run, bell.addSecs(-4), recording, heard), qPrintable(run.transcript()));

    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
    QCOMPARE(run.sounds(), QStringList({ "ringing.wav", "c01.wav" }));
    Hearing::verifyHeard(run, recording, heard, m_references, { "ringing.wav", heardVoice }, bell);
    QVERIFY(QFileInfo(data.filePath(QStringLiteral("auto.ini"))).isFile());
}

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
