#include "app/ProgramWindows.h"
#include "engine/ExamRun.h"
#include "instructions/TForm7.h"
#include "settings/TForm3.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"
#include "timetable/TimetableDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// The captions and title-bar buttons of the windows as a window manager shows them: the program's windows run
// on a private X display under openbox, and the window manager's own view is read back with xprop.
namespace {

QString xprop(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xprop"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString windowProperty(const QWidget* window, const char* name)
{
    return xprop({ QStringLiteral("-id"), QString::number(window->winId()), QLatin1String(name) });
}

// What the window manager shows as the caption.
QString shownCaption(const QWidget* window)
{
    const QString line = windowProperty(window, "_NET_WM_NAME");
    const QString prefix = QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"");
    if (!line.startsWith(prefix) || !line.endsWith(QLatin1Char('"')))
        return QStringLiteral("<unreadable: %1>").arg(line);
    return line.mid(prefix.size(), line.size() - prefix.size() - 1);
}

// Xvfb on a display number of its own choosing, with openbox managing it.
class ManagedDisplay
{
public:
    ~ManagedDisplay()
    {
        for (QProcess* process : { &m_openbox, &m_xvfb }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    bool start()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        QByteArray number;
        while (!number.contains('\n') && m_xvfb.waitForReadyRead(20000))
            number += m_xvfb.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        qputenv("DISPLAY", ':' + number.trimmed());

        m_openbox.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        if (!m_openbox.waitForStarted(10000))
            return false;
        // openbox has taken the display once it names itself on the root window.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (xprop({ QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                    .contains(QStringLiteral("window id")))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    QProcess m_xvfb;
    QProcess m_openbox;
};

} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionsAreExactlyTheWindowsOwn();
    void noTitleBarButtons_data();
    void noTitleBarButtons();

private:
    void show(QWidget* window)
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeMessages m_messages;
    FakeSoundOutput m_output;
    FakeSpeechEngine m_speech;
    std::unique_ptr<ExamRun> m_run;
    std::unique_ptr<TForm1> m_form1;
};

void TestWindowTitles::init()
{
    m_form1.reset();
    m_run = std::make_unique<ExamRun>(ProgramFolders::portable(m_dir.path()), m_clock, &m_output, &m_speech);
    m_form1 = std::make_unique<TForm1>(*m_run, m_messages);
    show(m_form1.get());
}

void TestWindowTitles::cleanup()
{
    m_form1.reset();
}

void TestWindowTitles::captionsAreExactlyTheWindowsOwn()
{
    QCOMPARE(shownCaption(m_form1.get()), QStringLiteral("岚钟考试自动广播系统"));

    auto* form3 = new TForm3(*m_run, m_messages, m_form1.get());
    show(form3);
    QCOMPARE(shownCaption(form3), QStringLiteral("设置"));
    form3->close();

    TForm6 form6(m_run->folders(), m_form1.get());
    show(&form6);
    QCOMPARE(shownCaption(&form6), QStringLiteral("岚钟考试自动广播系统"));
    form6.close();

    auto* form7 = new TForm7(m_dir.path(), m_run->queue(), m_messages, m_form1.get());
    show(form7);
    QCOMPARE(shownCaption(form7), QStringLiteral("播放考试须知"));
    form7->close();

    // The file dialogs keep Qt's own captions, with nothing added.
    QString dialogTitle;
    QString dialogCaption;
    QTimer::singleShot(0, m_form1.get(), [&] {
        auto* dialog = m_form1->findChild<QFileDialog*>();
        QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
        dialogTitle = dialog->windowTitle();
        dialogCaption = shownCaption(dialog);
        dialog->reject();
    });
    FileDialogs().openFileName(m_form1.get(), QString());
    QVERIFY(!dialogTitle.isEmpty());
    QCOMPARE(dialogCaption, dialogTitle);
}

void TestWindowTitles::noTitleBarButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "Form1";
    QTest::newRow("settings window") << "Form3";
}

// The described windows have a title bar without minimise, maximise or close button. Each asks the window
// manager for exactly that (Motif hints: functions move and resize only), and openbox offers no maximise for
// their fixed size. openbox keeps its close and minimise buttons whatever a window asks; the main window's
// close goes the way of "退出" and the settings window's closes it without saving, so neither traps nor loses
// anything.
void TestWindowTitles::noTitleBarButtons()
{
    QFETCH(QString, window);
    QWidget* shown = m_form1.get();
    if (window == QLatin1String("Form3")) {
        shown = new TForm3(*m_run, m_messages, m_form1.get());
        show(shown);
    }
    // flags: functions only; functions: resize 0x2 and move 0x4, no minimise 0x8, maximise 0x10 or close
    // 0x20.
    QCOMPARE(windowProperty(shown, "_MOTIF_WM_HINTS"),
        QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, 0x6, 0x0, 0x0, 0x0"));
    QString actions;
    QTRY_VERIFY(
        (actions = windowProperty(shown, "_NET_WM_ALLOWED_ACTIONS")).contains(QStringLiteral("MOVE")));
    QVERIFY2(!actions.contains(QStringLiteral("MAXIMIZE")), qPrintable(actions));
    QVERIFY(windowProperty(shown, "_NET_FRAME_EXTENTS").contains(QLatin1Char('=')));
    if (shown != m_form1.get())
        shown->close();
}

int main(int argc, char** argv)
{
    ManagedDisplay display;
    if (!display.start())
        qFatal("Xvfb with openbox could not be started");
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        nameApplication();
        TestWindowTitles test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_windowtitles.moc"
