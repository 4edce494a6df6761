// Renders the main window (idle, running, and with an Announcement that was not heard), the plan window with
// the check's results on this computer, the journal window and the settings window to PNG files for the
// documentation.
// Usage: window_shots <program folder with the supplied sounds> <output folder>
#include "app/TForm1.h"
#include "engine/ExamRun.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/MessageService.h"
#include "journal/Journal.h"
#include "journal/JournalWindow.h"
#include "plan/PlanDocument.h"
#include "plan/PlanWindow.h"
#include "platform/IniFile.h"
#include "rooms/RoomScreenWindow.h"
#include "rooms/RoomService.h"
#include "settings/SettingsFile.h"
#include "settings/TForm3.h"
#include "timetable/TimetablePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class SilentMessages final : public MessageService
{
public:
    void inform(const QString&) override { }
    void error(const QString&) override { }
};

class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return current; }
    QDateTime current { QDate(2026, 6, 8), QTime(8, 31, 12) };
};

// Plays nothing: each sound is heard at once, or ends as the next of `failures` says.
class ScriptedOutput final : public SoundOutput
{
public:
    void play(const PcmSound&) override
    {
        m_playing = true;
        QTimer::singleShot(0, this, [this] {
            m_playing = false;
            const QString reason = failures.isEmpty() ? QString() : failures.takeFirst();
            if (reason.isEmpty()) {
                emit started();
                emit finished(PlayOutcome::Heard, {});
            } else {
                emit finished(PlayOutcome::NotHeard, reason);
            }
        });
    }
    void stop() override { }
    bool isPlaying() const override { return m_playing; }

    QStringList failures;

private:
    bool m_playing = false;
};

// The minute pass at `time`, and everything it sounds, to its end.
void passAt(FixedClock& clock, ExamRun& run, const QTime& time)
{
    clock.current.setTime(time);
    run.Timer1Timer();
    while (!run.queue().isIdle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

void fill(QComboBox* s, QComboBox* h, QComboBox* m, QComboBox* d, const char* subject, const char* hour,
    const char* minute, const char* duration)
{
    s->setEditText(QString::fromUtf8(subject));
    h->setEditText(QString::fromLatin1(hour));
    m->setEditText(QString::fromLatin1(minute));
    d->setEditText(QString::fromLatin1(duration));
}

bool save(QWidget& widget, const QString& path)
{
    return widget.grab().save(path);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        qCritical("usage: window_shots <program folder> <output folder>");
        return 2;
    }
    const QString programDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    FixedClock clock;
    SilentMessages messages;
    ScriptedOutput output;
    EspeakSpeech speech;
    ExamRun run(ProgramFolders::portable(programDir), clock, &output, &speech);
    TForm1 form(run, messages);
    TimetablePanel* p = form.Panel1;
    fill(p->ComboBox10, p->ComboBox11, p->ComboBox12, p->ComboBox13, "语文", "08", "00", "150");
    fill(p->ComboBox20, p->ComboBox21, p->ComboBox22, p->ComboBox23, "数学", "10", "30", "120");
    fill(p->ComboBox30, p->ComboBox31, p->ComboBox32, p->ComboBox33, "英语", "14", "30", "120");
    form.show();
    bool ok = save(form, out.filePath(QStringLiteral("main.png")));

    // The day's plan before the first exam, and what the check finds on this computer.
    clock.current.setTime(QTime(7, 45));
    PlanWindow planWindow(run, messages, { QDir(programDir).filePath(QStringLiteral("播放记录")) });
    planWindow.resize(1180, 760);
    planWindow.show();
    planWindow.Button3->click();
    const QDeadlineTimer checked(20000);
    while (!planWindow.Table2->isVisible() && !checked.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ok = save(planWindow, out.filePath(QStringLiteral("plan.png"))) && ok;
    ok = save(*planWindow.Table2, out.filePath(QStringLiteral("check.png"))) && ok;
    PlanDocument::writePdf(out.filePath(QStringLiteral("plan.pdf")), run.title(), run.plan());
    planWindow.hide();
    clock.current.setTime(QTime(8, 31, 12));

    form.Button1Click();
    run.Timer1Timer();
    form.Label00->show();
    ok = save(form, out.filePath(QStringLiteral("main-running.png"))) && ok;
    form.Button2Click();
    form.Label00->hide();

    // A morning whose 08:00 did not sound, kept in a journal of its own.
    QTemporaryDir journalDir;
    Journal journal(journalDir.path());
    journal.follow(run);
    for (const QTime& time : { QTime(7, 52), QTime(7, 54), QTime(7, 56), QTime(7, 57) })
        passAt(clock, run, time);
    output.failures = { QStringLiteral("音频服务无响应"), QStringLiteral("音频服务无响应") };
    passAt(clock, run, QTime(8, 0));
    ok = save(form, out.filePath(QStringLiteral("main-alarm.png"))) && ok;
    clock.current.setTime(QTime(8, 1, 30, 250));
    run.replay(0);
    passAt(clock, run, QTime(8, 1, 30, 250));
    JournalWindow journalWindow(journal, clock);
    journalWindow.resize(1100, 330);
    journalWindow.show();
    ok = save(journalWindow, out.filePath(QStringLiteral("journal.png"))) && ok;

    // The room screens switched on at their default port, with this computer's addresses; the choice goes to
    // a settings file of its own, not the program folder's.
    RoomService rooms(run);
    QTemporaryDir roomSettings;
    IniFile settings(SettingsFile::path(roomSettings.path()));
    RoomScreenWindow roomScreenWindow(rooms, settings, messages);
    roomScreenWindow.CheckBox1->setChecked(true);
    QDeadlineTimer listening(5000);
    while (rooms.status() == RoomService::Status::Starting && !listening.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    roomScreenWindow.show();
    // Rows added to a shown window appear once the event loop has run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ok = save(roomScreenWindow, out.filePath(QStringLiteral("rooms.png"))) && ok;

    QTimer::singleShot(0, &app, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form3 = qobject_cast<TForm3*>(w)) {
                ok = save(*form3, out.filePath(QStringLiteral("settings.png"))) && ok;
                form3->close();
            }
        }
    });
    form.Button4Click();
    return ok ? 0 : 1;
}
