// Runs the real program for one stretch of an exam day: the main window, the countdown and help windows, the
// system clock, the PulseAudio sound output and espeak-ng, exactly as the program entry builds them. Message
// boxes are replaced by lines on stdout, and so is what the window sounds; the end-to-end tests launch it
// (under libfaketime) and check both the lines and what the audio server heard.
//
//   e2e_driver --dir <program folder> [--slot 语文,08,00,120]... [--voice RadioButton3] [--seconds 8]
//   [--timeout 120] [--commands] [--minimised]
// It presses Start at once and leaves (Stop, "退出") after --seconds, once nothing has sounded for a while.
// As for the program, a folder that cannot be written is an installed copy: the user's files go to the data
// folder. Like the program, it ends at once when a copy runs already for the user (same runtime folder).
// Meanwhile it takes commands on stdin, one a line:
//   click <control>   presses the main window's button of that name
//   read              opens the reader ("TTS朗读") and presses its "播放"; it stays open until the driver
//   leaves journal           opens "播放记录" as its button does and prints what the window says above its
//   table
// With --commands it leaves only as told that way, not by itself.
//
// Output, one tab-separated line per event, flushed at once so that a hang or crash loses nothing:
//   message  inform|error  <text, its line breaks as "\n">
//   state    <control>  <enabled 0|1>  <checked 0|1>
//   step     <wall clock hh:mm:ss.zzz>  <ms since launch>  file|speech  <value, a long text cut short>
//   reading  <wall clock hh:mm:ss.zzz>  <ms since launch>  (the reader's "播放" was pressed)
//   beat     <wall clock hh:mm:ss.zzz>  <ms since launch>   (every second, from the window's event loop)
//   clicked  <control>  <ms since launch>   (a click command done; then the state of Start and Stop)
//   journaled  <what became of an Announcement, as the alarm says it>  (its journal line written or not)
//   journal  <the "播放记录" window's message, empty when it has none>
//   unknown  <command>
//   front    <minimised 0|1>  <active 0|1>  (a later start asked this copy to come to the front)
//   exit     <ms since launch>  (the program left through Stop and "退出")

#include "app/AppServices.h"
#include "app/ProgramWindows.h"
#include "engine/AnnouncementQueue.h"
#include "instructions/TForm7.h"
#include "journal/JournalWindow.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/MessageService.h"
#include "platform/PulseSoundOutput.h"
#include "platform/SingleInstance.h"
#include "timetable/TimetablePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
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
    void inform(const QString& text) override { print(QStringLiteral("inform"), text); }
    void error(const QString& text) override { print(QStringLiteral("error"), text); }

private:
    // One line per message: its line breaks as "\n".
    static void print(const QString& kind, QString text)
    {
        emitLine({ QStringLiteral("message"), kind, text.replace(u'\n', QStringLiteral("\\n")) });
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
    nameApplication();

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
    const QCommandLineOption commandsOption(
        QStringLiteral("commands"), QStringLiteral("click buttons as told on stdin"));
    const QCommandLineOption minimisedOption(
        QStringLiteral("minimised"), QStringLiteral("minimise the window"));
    parser.addOptions({ dirOption, slotOption, voiceOption, secondsOption, timeoutOption, commandsOption,
        minimisedOption });
    parser.process(app);

    SingleInstance instance(SingleInstance::userFolder());
    if (PrintedMessages refusal; !claimOnlyCopy(instance, refusal))
        return 0;

    SystemClock clock;
    PrintedMessages messages;
    PulseSoundOutput output;
    EspeakSpeech speech;
    const AppServices services { ProgramFolders::decide(parser.value(dirOption)), &clock, &messages, &output,
        &speech };

    ProgramWindows windows(app, services);
    windows.answerLaterStarts(instance);
    TForm1& form1 = windows.form1;
    // Reported once the window system has had its turn with the activation.
    QObject::connect(&instance, &SingleInstance::frontRequested, &form1, [&form1] {
        QTimer::singleShot(200, &form1, [&form1] {
            emitLine({ QStringLiteral("front"), QString::number(form1.isMinimized()),
                QString::number(form1.isActiveWindow()) });
        });
    });
    QObject::connect(&windows.run.queue(), &AnnouncementQueue::stepStarted, [](const SoundStep& step) {
        emitLine({ QStringLiteral("step"), wallClock(), QString::number(sinceLaunch.elapsed()),
            step.kind == SoundStep::Kind::File ? QStringLiteral("file") : QStringLiteral("speech"),
            step.value.size() > 200 ? step.value.left(200) + QStringLiteral("…") : step.value });
    });
    QObject::connect(&windows.journal, &Journal::appended, [](const AnnouncementRecord& record) {
        emitLine({ QStringLiteral("journaled"), record.summary() });
    });
    form1.show();
    if (parser.isSet(minimisedOption))
        form1.showMinimized();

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
        if (!windows.run.queue().isIdle())
            quiet.restart();
        if (sinceLaunch.elapsed() < runMs || sinceStart.elapsed() < 2000 || quiet.elapsed() < 1500)
            return;
        poll.stop();
        if (QWidget* reader = QApplication::activeModalWidget())
            reader->close();
        form1.Button2->click();
        form1.Button3->click();
    });

    // Shows that the window's event loop runs, whatever the audio server does.
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [] {
        emitLine({ QStringLiteral("beat"), wallClock(), QString::number(sinceLaunch.elapsed()) });
    });
    heartbeat.start(1000);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray received;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            commands.setEnabled(false);
            return;
        }
        received.append(buffer, length);
        for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n')) {
            const QStringList words
                = QString::fromUtf8(received.left(end)).simplified().split(QLatin1Char(' '));
            received.remove(0, end + 1);
            if (words.value(0) == QLatin1String("read")) {
                openReaderAndPlay(form1);
                continue;
            }
            if (words.value(0) == QLatin1String("journal")) {
                form1.BitBtn3->click();
                emitLine({ QStringLiteral("journal"),
                    windows.journalWindow.Label1->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) });
                continue;
            }
            auto* control = form1.findChild<QAbstractButton*>(words.value(1));
            if (words.value(0) != QLatin1String("click") || !control) {
                emitLine({ QStringLiteral("unknown"), words.join(QLatin1Char(' ')) });
                continue;
            }
            control->click();
            emitLine(
                { QStringLiteral("clicked"), control->objectName(), QString::number(sinceLaunch.elapsed()) });
            reportState(form1.Button1);
            reportState(form1.Button2);
        }
    });

    if (!parser.isSet(commandsOption))
        poll.start(100);

    QTimer::singleShot(parser.value(timeoutOption).toInt() * 1000, [] {
        emitLine({ QStringLiteral("timeout") });
        std::_Exit(3);
    });

    const int code = app.exec();
    emitLine({ QStringLiteral("exit"), QString::number(sinceLaunch.elapsed()) });
    return code;
}
