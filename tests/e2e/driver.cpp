// Runs the real program for one stretch of an exam day: the main window, the countdown and help windows, the
// system clock, the Qt audio output and espeak-ng, exactly as the program entry builds them. Message boxes
// are replaced by lines on stdout, and so is what the window sounds; the end-to-end tests launch it (under
// libfaketime) and check both the lines and what the audio server heard.
//
//   e2e_driver --dir <program folder> [--slot 语文,08,00,120]... [--voice RadioButton3] [--seconds 8]
//   [--timeout 120]
// It presses Start at once and leaves (Stop, "退出") after --seconds, once nothing has sounded for a while.
//
// Commands on stdin, one a line, act as a user would:
//   read     opens the reader ("TTS朗读") and presses its "播放"; it stays open until the driver leaves
//
// Output, one tab-separated line per event, flushed at once so that a hang or crash loses nothing:
//   message  inform|error  <text>
//   state    <control>  <enabled 0|1>  <checked 0|1>
//   step     <wall clock hh:mm:ss.zzz>  <ms since launch>  file|speech  <value, a long text cut short>
//   reading  <wall clock hh:mm:ss.zzz>  <ms since launch>  (the reader's "播放" was pressed)
//   exit     (the program left through Stop and "退出")

#include "app/AppServices.h"
#include "app/ProgramWindows.h"
#include "engine/AnnouncementQueue.h"
#include "instructions/TForm7.h"
#include "platform/Branding.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/MessageService.h"
#include "platform/QtSoundOutput.h"
#include "timetable/TimetablePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

QElapsedTimer sinceLaunch;

void emitLine(const QStringList& fields)
{
    std::fputs(qPrintable(fields.join(QLatin1Char('\t')) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString wallClock()
{
    return QDateTime::currentDateTime().time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

class PrintedMessages final : public MessageService
{
public:
    void inform(const QString& text) override
    {
        emitLine({ QStringLiteral("message"), QStringLiteral("inform"), text });
    }
    void error(const QString& text) override
    {
        emitLine({ QStringLiteral("message"), QStringLiteral("error"), text });
    }
};

void reportState(const QAbstractButton* control)
{
    emitLine({ QStringLiteral("state"), control->objectName(), QString::number(control->isEnabled()),
        QString::number(control->isChecked()) });
}

// Opens the reader the way "TTS朗读" does (modal: the press returns when the reader closes) and presses its
// "播放" once it shows.
void openReaderAndPlay(TForm1& form1)
{
    QTimer::singleShot(0, &form1, [&form1] {
        QTimer::singleShot(0, &form1, [&form1] {
            auto* reader = form1.findChild<TForm7*>();
            if (!reader) {
                emitLine({ QStringLiteral("message"), QStringLiteral("error"), QStringLiteral("no reader") });
                return;
            }
            emitLine({ QStringLiteral("reading"), wallClock(), QString::number(sinceLaunch.elapsed()) });
            reader->Button2->click();
        });
        form1.BitBtn2->click();
    });
}

// Reads commands from stdin as they come, without blocking the event loop.
class Commands
{
public:
    explicit Commands(TForm1& form1)
        : m_form1(form1)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readAvailable(); });
    }

private:
    void readAvailable()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_notifier.setEnabled(false); // the test closed its end
            return;
        }
        m_pending.append(buffer, n);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray command = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            if (command == "read")
                openReaderAndPlay(m_form1);
            else
                emitLine({ QStringLiteral("message"), QStringLiteral("error"),
                    QStringLiteral("unknown command ") + QString::fromUtf8(command) });
        }
    }

    TForm1& m_form1;
    QSocketNotifier m_notifier { STDIN_FILENO, QSocketNotifier::Read };
    QByteArray m_pending;
};

// "语文,08,00,120" into slot k's four boxes, as typed.
void fillSlot(TimetablePanel& panel, int k, const QString& slotText)
{
    const QStringList texts = slotText.split(QLatin1Char(','));
    for (int column = 0; column < 4; ++column) {
        auto* box = panel.findChild<QComboBox*>(QStringLiteral("ComboBox%1%2").arg(k).arg(column));
        box->setEditText(texts.value(column));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    sinceLaunch.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanzhong"));
    QGuiApplication::setApplicationDisplayName(Branding::applicationTitle());

    QCommandLineParser parser;
    const QCommandLineOption dirOption(
        QStringLiteral("dir"), QStringLiteral("program folder"), QStringLiteral("dir"));
    const QCommandLineOption slotOption(
        QStringLiteral("slot"), QStringLiteral("subject,hour,minute,duration"), QStringLiteral("slot"));
    const QCommandLineOption voiceOption(
        QStringLiteral("voice"), QStringLiteral("radio button"), QStringLiteral("name"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("run at least this long"), QStringLiteral("s"), QStringLiteral("8"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("give up after"),
        QStringLiteral("s"), QStringLiteral("120"));
    parser.addOptions({ dirOption, slotOption, voiceOption, secondsOption, timeoutOption });
    parser.process(app);

    SystemClock clock;
    PrintedMessages messages;
    QtSoundOutput output;
    EspeakSpeech speech;
    const AppServices services { parser.value(dirOption), &clock, &messages, &output, &speech };

    ProgramWindows windows(app, services);
    TForm1& form1 = windows.form1;
    QObject::connect(&form1.queue(), &AnnouncementQueue::stepStarted, [](const SoundStep& step) {
        emitLine({ QStringLiteral("step"), wallClock(), QString::number(sinceLaunch.elapsed()),
            step.kind == SoundStep::Kind::File ? QStringLiteral("file") : QStringLiteral("speech"),
            step.value.size() > 200 ? step.value.left(200) + QStringLiteral("…") : step.value });
    });
    Commands commands(form1);
    form1.show();

    const QStringList slotSpecs = parser.values(slotOption);
    for (int k = 1; k <= slotSpecs.size(); ++k)
        fillSlot(*form1.Panel1, k, slotSpecs.at(k - 1));
    if (parser.isSet(voiceOption))
        form1.findChild<QRadioButton*>(parser.value(voiceOption))->click();
    for (const QAbstractButton* control :
        { static_cast<QAbstractButton*>(form1.BitBtn2), static_cast<QAbstractButton*>(form1.RadioButton6),
            static_cast<QAbstractButton*>(form1.RadioButton3) })
        reportState(control);
    form1.Button1->click();

    // Runs for the given time and at least two seconds of the run, then until nothing has sounded for a
    // second and a half (so that a late or repeated sound would still be heard), then leaves the way a user
    // does.
    const qint64 runMs = parser.value(secondsOption).toLongLong() * 1000;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer quiet;
    quiet.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form1.queue().isIdle())
            quiet.restart();
        if (sinceLaunch.elapsed() < runMs || sinceStart.elapsed() < 2000 || quiet.elapsed() < 1500)
            return;
        poll.stop();
        if (QWidget* reader = QApplication::activeModalWidget())
            reader->close();
        form1.Button2->click();
        form1.Button3->click();
    });
    poll.start(100);
    QTimer::singleShot(parser.value(timeoutOption).toInt() * 1000, [] {
        emitLine({ QStringLiteral("timeout") });
        std::_Exit(3);
    });

    const int code = app.exec();
    emitLine({ QStringLiteral("exit") });
    return code;
}
