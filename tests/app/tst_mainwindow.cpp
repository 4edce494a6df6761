/*
 * Qt Test cases for the main window TForm1 driving an ExamRun built on a fake clock, fake sound
 * output, fake speech engine and fake message service. A test builds a Fixture, writes auto.ini
 * first if it needs to, opens the window, fills timetable slot 1 and presses buttons. tickAt moves
 * time forward by setting the clock and calling the run's scheduler handler directly. Every step
 * the announcement queue starts is collected in sounded, and sounds are checked with QTRY_ macros,
 * which keep re-checking while events are processed.
 */
#include "app/MissedAlarm.h"
#include "app/TForm1.h"
#include "engine/AlignedTicker.h"
#include "engine/AnnouncementQueue.h"
#include "engine/ExamRun.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"
#include "timetable/TimetablePanel.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A speech engine that reports itself unavailable and fails every synthesis with a message, used
// to open the window without text to speech.
class UnavailableSpeech final : public SpeechEngine
{
public:
    bool isAvailable() const override { return false; }
    std::optional<PcmSound> synthesize(const QString&, QString* error, std::stop_token) override
    {
        if (error)
            *error = QStringLiteral("unavailable");
        return std::nullopt;
    }
};

// A fresh program folder with fake services; the window is made on demand so a test can prepare files first.
struct Fixture
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime(QDate(2026, 6, 8), QTime(7, 52, 30)) };
    FakeMessages messages;
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    UnavailableSpeech noSpeech;
    std::unique_ptr<ExamRun> run;
    std::unique_ptr<TForm1> form;
    // Every step the queue starts, in start order; tests clear it to look at one stretch of time.
    QList<SoundStep> sounded;

    QString path(const QString& name) const { return dir.filePath(name); }
    void writeIni(const QByteArray& content)
    {
        QFile file(path("auto.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The old window is destroyed before the run is replaced, because the window was built with a
    // reference to that run. withSpeech chooses between the working fake engine and the
    // unavailable one.
    TForm1& open(bool withSpeech = true)
    {
        form.reset();
        run = std::make_unique<ExamRun>(ProgramFolders::portable(dir.path()), clock, &output,
            withSpeech ? static_cast<SpeechEngine*>(&speech) : &noSpeech);
        form = std::make_unique<TForm1>(*run, messages);
        // No context object is given, so the connection lasts as long as the queue does, which
        // belongs to the run that this Fixture owns.
        QObject::connect(
            &run->queue(), &AnnouncementQueue::stepStarted, [this](const SoundStep& s) { sounded << s; });
        return *form;
    }
    // Sets the editable text of the four boxes, as if typed, without choosing list entries.
    void fillSlot(QComboBox* subject, QComboBox* hour, QComboBox* minute, QComboBox* duration,
        const QString& s, const QString& h, const QString& m, const QString& d)
    {
        subject->setEditText(s);
        hour->setEditText(h);
        minute->setEditText(m);
        duration->setEditText(d);
    }
    void fillSlot1(const QString& h, const QString& m, const QString& d)
    {
        // Slot 1 is the row ComboBox10 to ComboBox13: subject, hour, minute and duration, with the
        // subject fixed here.
        TimetablePanel* p = form->Panel1;
        fillSlot(p->ComboBox10, p->ComboBox11, p->ComboBox12, p->ComboBox13, QStringLiteral("语文"), h, m, d);
    }
    // One tick of the scheduler at the given time.
    void tickAt(const QTime& time)
    {
        // The clock is set before the handler is called, so the tick sees the new time; no real
        // time has to pass.
        clock.set(time);
        run->Timer1Timer();
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void missedAnnouncementRaisesTheAlarm();
    void firstStartInAnEmptyFolder();
    void startupReadsTheSettingsFile_data();
    void startupReadsTheSettingsFile();
    void startupWithoutSpeech();
    void titleIsCentred();
    void voiceBarSelectsTheVoiceSet_data();
    void voiceBarSelectsTheVoiceSet();
    void badVoiceCodeIsTheFemaleVoice_data();
    void badVoiceCodeIsTheFemaleVoice();
    void startIsRefusedWithoutSlotOne_data();
    void startIsRefusedWithoutSlotOne();
    void startAndStopSetTheControls();
    void fullScreenPressAddsNoSecondTimer();
    void runSoundsDueAnnouncementsThroughTheQueue();
    void queueBusyLosesNothingAndTimersTick();
    void conversionErrorIsReportedOncePerMinute();
    void exitIsRefusedDuringARunAndStoresTheVoiceAfterStop();
    void eachStartBeginsAFreshRun_data();
    void eachStartBeginsAFreshRun();
    void exitLetsTheQueuedAnnouncementsPlay_data();
    void exitLetsTheQueuedAnnouncementsPlay();
    void exitDoesNotWaitForAReading_data();
    void exitDoesNotWaitForAReading();
    void readOnlyFolderStillStarts();
};

void TestMainWindow::firstStartInAnEmptyFolder()
{
    Fixture f;
    TForm1& form = f.open();
    QCOMPARE(form.Label25->text(), QStringLiteral("雁汀县第二中学考试自动广播系统"));
    QCOMPARE(form.Label1->text(), form.Label25->text());
    QVERIFY(form.RadioButton3->isChecked());
    // An empty folder starts with the female voice (nsound 3) and its "c" family file names.
    QCOMPARE(f.run->fields().nsound, 3);
    QCOMPARE(f.run->fields().s4, QStringLiteral("c04.wav"));
    QVERIFY(form.BitBtn1->isHidden());
    QVERIFY(f.messages.all.isEmpty());
    QCOMPARE(f.run->fields().n1, 8);
    QVERIFY(!f.run->fields().f4);
    QCOMPARE(f.run->fields().str02, QStringLiteral("监考老师组织考生进入考室"));
    QCOMPARE(f.run->fields().totaltime, 1000);
    // canonicalPath is compared because the temporary path and the current path may differ only by
    // resolved links.
    QCOMPARE(QDir::currentPath(), QDir(f.dir.path()).canonicalPath());

    const auto text = TextFile::read(f.path("auto.ini"));
    QVERIFY(text);
    // The first start writes only the start counter, with CRLF line ends, and it starts at 1.
    QCOMPARE(text->text, QStringLiteral("[info]\r\ntotalnum=1\r\n"));
}

void TestMainWindow::startupReadsTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("nsound");
    QTest::addColumn<QString>("checkedRadio");
    QTest::addColumn<bool>("ftts");
    QTest::addColumn<int>("n1");
    QTest::addColumn<int>("totalnum");

    const QString defaultTitle = QStringLiteral("雁汀县第二中学考试自动广播系统");
    // exammode selects the section info<N>: 7 reads info7, which is absent, so n1 stays at its
    // default 8 even though info1 sets 12.
    QTest::newRow("exammode 7 reads info7: defaults")
        << QByteArray("[info]\r\nexammode=7\r\n[info1]\r\nn1=12\r\n") << defaultTitle << 3 << "RadioButton3"
        << false << 8 << 1;
    QTest::newRow("exammode 1 reads info1") << QByteArray("[info]\r\nexammode=1\r\n[info1]\r\nn1=12\r\n")
                                            << defaultTitle << 3 << "RadioButton3" << false << 12 << 1;
    QTest::newRow("nsound 8 with speech")
        << QByteArray("[info]\r\nnsound=8\r\n") << defaultTitle << 8 << "RadioButton6" << true << 8 << 1;
    QTest::newRow("nsound 1") << QByteArray("[info]\r\nnsound=1\r\n") << defaultTitle << 1 << "RadioButton1"
                              << false << 8 << 1;
    // 6 is not one of the voice codes, so it falls back to the female voice.
    QTest::newRow("nsound 6 is the female voice")
        << QByteArray("[info]\r\nnsound=6\r\n") << defaultTitle << 3 << "RadioButton3" << false << 8 << 1;
    // A present but empty schoolname is taken as it is: the title becomes the suffix alone, not
    // the default school.
    QTest::newRow("empty school name is used")
        << QByteArray("[info]\r\nschoolname=\r\n") << QStringLiteral("考试自动广播系统") << 3
        << "RadioButton3" << false << 8 << 1;
    // The counter goes up by one at each start: letters read as 0 and become 1, and 41 becomes 42.
    QTest::newRow("totalnum letters count as 0")
        << QByteArray("[info]\r\ntotalnum=abc\r\n") << defaultTitle << 3 << "RadioButton3" << false << 8 << 1;
    QTest::newRow("totalnum counts on")
        << QByteArray("[info]\r\ntotalnum=41\r\n") << defaultTitle << 3 << "RadioButton3" << false << 8 << 42;
    QTest::newRow("GBK school name") << QByteArray(
        "[info]\r\nschoolname=\xd1\xe3\xcd\xa1\xb6\xfe\xd6\xd0\r\n")
                                     << QStringLiteral("雁汀二中考试自动广播系统") << 3 << "RadioButton3"
                                     << false << 8 << 1;
    // A file of arbitrary bytes, NUL included, gives every default and no message.
    QTest::newRow("random bytes") << QByteArray("\x00\xff\x13[\x80=\n\x01\x02", 9) << defaultTitle << 3
                                  << "RadioButton3" << false << 8 << 1;
}

void TestMainWindow::startupReadsTheSettingsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, title);
    QFETCH(int, nsound);
    QFETCH(QString, checkedRadio);
    QFETCH(bool, ftts);
    QFETCH(int, n1);
    QFETCH(int, totalnum);

    Fixture f;
    f.writeIni(ini);
    TForm1& form = f.open();
    QCOMPARE(form.Label25->text(), title);
    QCOMPARE(f.run->fields().nsound, nsound);
    QVERIFY(form.findChild<QRadioButton*>(checkedRadio)->isChecked());
    QCOMPARE(f.run->fields().ftts, ftts);
    QCOMPARE(f.run->fields().n1, n1);
    // Read back from the file with a default of -1, so a missing key cannot pass as a real count.
    QCOMPARE(IniFile(f.path("auto.ini")).readInteger("info", "totalnum", -1), totalnum);
    QVERIFY(f.messages.all.isEmpty());
}

void TestMainWindow::startupWithoutSpeech()
{
    Fixture f;
    f.writeIni("[info]\r\nnsound=8\r\n");
    TForm1& form = f.open(false);
    // A saved choice of text to speech on a machine without speech gives a single message,
    // disables both speech controls and falls back to the female voice.
    QCOMPARE(f.messages.informs,
        QStringList { QStringLiteral("你的电脑TTS语音没有安装或配置有问题，文本转语音功能无法使用！") });
    QVERIFY(!form.BitBtn2->isEnabled());
    QVERIFY(!form.RadioButton6->isEnabled());
    QVERIFY(form.RadioButton3->isChecked());
    QCOMPARE(f.run->fields().nsound, 3);
    QVERIFY(!f.run->fields().ftts);
}

void TestMainWindow::titleIsCentred()
{
    Fixture f;
    f.writeIni("[info]\r\nschoolname=一所名字非常非常非常非常非常非常非常非常长的学校\r\n");
    TForm1& form = f.open();
    const int left = form.Label25->x();
    // Centred by frame width, so a title wider than the window gets a negative x.
    QCOMPARE(left, (form.frameGeometry().width() - form.Label25->width()) / 2);
    QVERIFY(left < 0); // wider than the window: cut at both sides, still centred
    // Label1 carries the same text, placed 2 pixels right of and below Label25.
    QCOMPARE(form.Label1->pos(), form.Label25->pos() + QPoint(2, 2));
}

void TestMainWindow::voiceBarSelectsTheVoiceSet_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("nsound");
    QTest::addColumn<QString>("s8");
    QTest::addColumn<bool>("ftts");
    QTest::newRow("male") << "RadioButton1" << 1 << "a08.wav" << false;
    QTest::newRow("female") << "RadioButton3" << 3 << "c08.wav" << false;
    QTest::newRow("computer") << "RadioButton5" << 5 << "e08.wav" << false;
    QTest::newRow("custom one") << "RadioButton2" << 2 << "b08.wav" << false;
    QTest::newRow("custom two") << "RadioButton4" << 4 << "d08.wav" << false;
    QTest::newRow("custom three") << "RadioButton7" << 7 << "f08.wav" << false;
    // The radio button numbers do not follow the voice codes; text to speech is code 8 and uses
    // the "d" family's file names.
    QTest::newRow("text to speech") << "RadioButton6" << 8 << "d08.wav" << true;
}

void TestMainWindow::voiceBarSelectsTheVoiceSet()
{
    QFETCH(QString, radio);
    QFETCH(int, nsound);
    QFETCH(QString, s8);
    QFETCH(bool, ftts);
    // By a click, and by the "Toggle" action through which screen readers check a button without clicking.
    for (const bool byToggleAction : { false, true }) {
        Fixture f;
        TForm1& form = f.open();
        const auto choose = [byToggleAction](QRadioButton* button) {
            if (!byToggleAction) {
                button->click();
                return;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
            QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            actions->doAction(QAccessibleActionInterface::toggleAction());
        };
        choose(form.RadioButton6); // text to speech first: every other choice must switch it off again
        choose(form.findChild<QRadioButton*>(radio));
        QVERIFY(form.findChild<QRadioButton*>(radio)->isChecked());
        QCOMPARE(f.run->fields().nsound, nsound);
        QCOMPARE(f.run->fields().s8, s8);
        // Checked under both ways of choosing, since each pass of the loop builds its own Fixture.
        QCOMPARE(f.run->fields().ftts, ftts);
    }
}

void TestMainWindow::badVoiceCodeIsTheFemaleVoice_data()
{
    QTest::addColumn<QByteArray>("nsound");
    QTest::newRow("0") << QByteArray("0");
    QTest::newRow("6") << QByteArray("6");
    QTest::newRow("negative") << QByteArray("-2");
    // Zero, the unused 6, negatives and values above 8 all fall outside the valid codes.
    QTest::newRow("above 8") << QByteArray("42");
}

// A hand-edited voice code outside the seven voice sets shows, sounds and is stored back as the female voice.
void TestMainWindow::badVoiceCodeIsTheFemaleVoice()
{
    QFETCH(QByteArray, nsound);
    Fixture f;
    f.writeIni("[info]\r\nnsound=" + nsound + "\r\n");
    TForm1& form = f.open();
    QVERIFY(form.RadioButton3->isChecked());
    QCOMPARE(f.run->fields().nsound, 3);

    // An 08:00 slot of 120 minutes; the ticks at 07:56 and 07:57 must each sound a file of the
    // female family.
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    f.tickAt(QTime(7, 56, 0));
    QTRY_VERIFY(f.sounded.contains(SoundStep::file("c08.wav")));
    f.tickAt(QTime(7, 57, 0));
    QTRY_VERIFY(f.sounded.contains(SoundStep::file("c03.wav")));
    // The female family throughout, with its cue sounds, and no default sound for a missing file name.
    for (const SoundStep& step : f.sounded)
        QVERIFY2(step.value.startsWith(u'c') || step.value.endsWith(QStringLiteral("ing.wav")),
            qPrintable(step.value));

    // Stop, then exit: the voice written back on exit must be the corrected code 3, not the bad
    // one that was read.
    form.Button2->click();
    form.Button3->click();
    QTRY_COMPARE(IniFile(f.path("auto.ini")).readInteger("info", "nsound", 0), 3);
}

void TestMainWindow::startIsRefusedWithoutSlotOne_data()
{
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("fillSlot2");
    // Slot 1 counts as filled only with hour, minute and duration all present; a filled slot 2
    // does not make up for an empty slot 1.
    QTest::newRow("slot 1 empty, slot 2 filled") << ""
                                                 << "00"
                                                 << "" << true;
    QTest::newRow("duration empty") << "8"
                                    << "00"
                                    << "" << false;
    QTest::newRow("minute empty") << "8"
                                  << ""
                                  << "120" << false;
}

void TestMainWindow::startIsRefusedWithoutSlotOne()
{
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, duration);
    QFETCH(bool, fillSlot2);
    Fixture f;
    TForm1& form = f.open();
    f.fillSlot1(hour, minute, duration);
    if (fillSlot2) {
        TimetablePanel* p = form.Panel1;
        f.fillSlot(p->ComboBox20, p->ComboBox21, p->ComboBox22, p->ComboBox23, "数学", "10", "00", "90");
    }
    form.Button1->click();
    // Exactly one message, and the controls stay in their stopped state.
    QCOMPARE(
        f.messages.informs, QStringList { QStringLiteral("请设定考试信息！可设置一个科目或多个科目。") });
    QVERIFY(!f.run->isRunning());
    QVERIFY(!form.Button2->isEnabled());
    QCOMPARE(form.Button1->text(), QStringLiteral("启动"));
}

void TestMainWindow::startAndStopSetTheControls()
{
    Fixture f;
    TForm1& form = f.open();
    QWidget countdown;
    // A plain widget handed over as the countdown window, so the test can watch whether Start
    // shows it.
    form.setCountdownWindow(&countdown);
    f.fillSlot1("8", "00", "120");
    form.Button1->click();
    QVERIFY(f.run->isRunning());
    QVERIFY(form.Timer2->isActive());
    QVERIFY(form.Timer3->isActive());
    // The second timer fires once a minute.
    QCOMPARE(form.Timer3->interval(), 60000);
    QCOMPARE(form.Button1->text(), QStringLiteral("全屏"));
    QVERIFY(form.Button2->isEnabled());
    QVERIFY(!form.Button6->isEnabled());
    QVERIFY(!form.Panel3->isHidden());
    QVERIFY(countdown.isVisible());
    // During a run the time boxes are locked, but the subject box and Button5 stay usable.
    for (QComboBox* box : { form.Panel1->ComboBox11, form.Panel1->ComboBox62, form.Panel1->ComboBox33 })
        QVERIFY(!box->isEnabled());
    QVERIFY(form.Panel1->ComboBox10->isEnabled());
    QVERIFY(form.Button5->isEnabled());

    form.Button2->click();
    QVERIFY(!f.run->isRunning());
    QVERIFY(!form.Timer2->isActive());
    QVERIFY(!form.Timer3->isActive());
    QCOMPARE(form.Button1->text(), QStringLiteral("启动"));
    QVERIFY(!form.Button2->isEnabled());
    QVERIFY(form.Button6->isEnabled());
    QVERIFY(form.Panel3->isHidden());
    QVERIFY(form.Label00->isHidden());
    QVERIFY(form.Label26->isHidden());
    QVERIFY(form.Label27->isHidden());
    QVERIFY(form.Panel1->ComboBox11->isEnabled());
    QVERIFY(countdown.isVisible()); // Stop leaves the countdown as it was
}

void TestMainWindow::fullScreenPressAddsNoSecondTimer()
{
    Fixture f;
    TForm1& form = f.open();
    QWidget countdown;
    form.setCountdownWindow(&countdown);
    f.fillSlot1("8", "00", "120");
    form.Button1->click();
    // After 300 ms the blink timer has less than its full interval left, so a restart by the
    // second press would show as a larger remaining time.
    QTest::qWait(300);
    const int blinkLeft = form.Timer2->remainingTime();
    countdown.hide();
    form.Button1->click(); // "全屏"
    QVERIFY(countdown.isVisible());
    // The blink timer was not restarted, and there is one scheduler timer only.
    QVERIFY(form.Timer2->remainingTime() <= blinkLeft);
    // The run owns a single AlignedTicker; a second press must not add another.
    QCOMPARE(f.run->findChildren<AlignedTicker*>().size(), 1);
    QSignalSpy ticks(&*f.run, &ExamRun::ticked);
    QTest::qWait(2100);
    // Over 2.1 s one ticker gives two or three ticks depending on alignment, while a second ticker
    // would push the count above three.
    QVERIFY(ticks.size() >= 2 && ticks.size() <= 3);
}

void TestMainWindow::runSoundsDueAnnouncementsThroughTheQueue()
{
    Fixture f;
    TForm1& form = f.open();
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    f.tickAt(QTime(7, 52, 30));
    // Ticking at the fixed start time sounds the first Announcement after the bell; the countdown
    // labels stay hidden until a tick on a later minute.
    QTRY_COMPARE(f.sounded, QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c01.wav") }));
    QVERIFY(form.Label26->isHidden());

    f.sounded.clear();
    f.tickAt(QTime(8, 0, 0));
    QTRY_COMPARE(f.sounded, QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav") }));
    QVERIFY(form.Label26->isHidden());
    f.tickAt(QTime(8, 1, 0));
    QVERIFY(!form.Label26->isHidden());
    QVERIFY(!form.Label27->isHidden());
    // 08:01 in a slot that ends at 10:00 leaves 119 minutes.
    QCOMPARE(form.Label26->text(), QStringLiteral("本堂考试结束倒计时:119分钟"));
    QCOMPARE(form.Label27->text(), QStringLiteral("当前时间：08:01:00"));

    // Stop and Start again within the minute sound nothing twice; the labels stay hidden until the next
    // minute.
    form.Button2->click();
    form.Button1->click();
    f.sounded.clear();
    f.tickAt(QTime(8, 1, 30));
    QVERIFY(form.Label26->isHidden());
    // The short wait lets any queued step start before the check that nothing sounded.
    QTest::qWait(20);
    QVERIFY(f.sounded.isEmpty());

    // A voice chosen during a run applies from the next Announcement; speech when text to speech is chosen.
    form.RadioButton6->click();
    // 09:45 is fifteen minutes before the 10:00 end; the cue sound plays as a file, then the
    // Announcement is spoken.
    f.tickAt(QTime(9, 45, 0));
    QTRY_COMPARE(f.sounded,
        QList<SoundStep>(
            { SoundStep::file("whistling.wav"), SoundStep::speech("本堂考试还剩最后十五分钟") }));
}

void TestMainWindow::queueBusyLosesNothingAndTimersTick()
{
    Fixture f;
    TForm1& form = f.open();
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    f.output.holdSounds = true; // the first sound plays until we end it
    // Each of these ticks happens while the first sound is still held, so later steps can only
    // wait in the queue.
    f.tickAt(QTime(7, 52, 0));
    f.tickAt(QTime(7, 53, 0));
    f.tickAt(QTime(7, 54, 0));
    f.tickAt(QTime(7, 56, 0));
    // Meanwhile the blink went on.
    const bool before = form.Label00->isHidden();
    QTest::qWait(1100);
    // The blink label changed state within 1.1 s, so holding a sound does not block the event
    // loop.
    QVERIFY(form.Label00->isHidden() != before);
    QCOMPARE(f.sounded.size(), 1);
    // Each finish ends the current sound so the next queued one starts; the loop stops once six
    // steps have started, and the last finish ends the sixth.
    while (f.sounded.size() < 6) {
        f.output.finish();
        QTest::qWait(5);
    }
    f.output.finish();
    QCOMPARE(f.sounded,
        QList<SoundStep>(
            { SoundStep::file("ringing.wav"), SoundStep::file("c01.wav"), SoundStep::file("whistling.wav"),
                SoundStep::file("c02.wav"), SoundStep::file("whistling.wav"), SoundStep::file("c08.wav") }));
}

void TestMainWindow::conversionErrorIsReportedOncePerMinute()
{
    Fixture f;
    TForm1& form = f.open();
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    form.Panel1->ComboBox21->setEditText("abc"); // as an import could leave it
    form.Panel1->ComboBox22->setEditText("00");
    form.Panel1->ComboBox23->setEditText("60");
    // Six ticks within 08:00, then one at 08:01: the bad hour is reported once per minute, two
    // messages in all, not one per tick.
    for (int s = 0; s < 60; s += 10)
        f.tickAt(QTime(8, 0, s));
    f.tickAt(QTime(8, 1, 0));
    QCOMPARE(f.messages.errors,
        QStringList({ "'abc' is not a valid integer value", "'abc' is not a valid integer value" }));
    QVERIFY(f.run->isRunning());
    // The bad slot 2 does not stop the run, and slot 1's 08:00 Announcement still plays.
    QTRY_COMPARE(f.sounded, QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav") }));
}

void TestMainWindow::exitIsRefusedDuringARunAndStoresTheVoiceAfterStop()
{
    Fixture f;
    TForm1& form = f.open();
    QSignalSpy exited(&form, &TForm1::exited);
    f.fillSlot1("8", "00", "120");
    form.RadioButton1->click();
    form.Button1->click();
    form.Button3->click();
    // Exit during a run is refused with one message and no exited signal.
    QCOMPARE(f.messages.informs,
        QStringList {
            QStringLiteral("岚钟考试自动广播系统正在玩命地工作，不能退出，如需退出，请先点<停止>") });
    QCOMPARE(exited.size(), 0);
    QVERIFY(!form.close()); // the window manager's close goes the same way
    QCOMPARE(exited.size(), 0);

    form.Button2->click();
    form.Button3->click();
    QCOMPARE(exited.size(), 1);
    // After Stop, the exit goes through and stores the male voice code chosen before the start.
    QCOMPARE(IniFile(f.path("auto.ini")).readInteger("info", "nsound", 0), 1);
}

void TestMainWindow::eachStartBeginsAFreshRun_data()
{
    QTest::addColumn<bool>("stopAndStart"); // else "全屏" is pressed during the run
    QTest::addColumn<int>("bells");
    // Stop then Start begins a fresh run, so 08:00 is due again and the bell sounds twice; "全屏"
    // during the run does not start a fresh run, so it sounds once.
    QTest::newRow("rehearsal, Stop, clock set back, 启动") << true << 2;
    QTest::newRow("clock set back during the run, 全屏") << false << 1;
}

// A rehearsal of 08:00 does not silence the real 08:00 after the clock was set back and the run started
// again.
void TestMainWindow::eachStartBeginsAFreshRun()
{
    QFETCH(bool, stopAndStart);
    QFETCH(int, bells);
    Fixture f;
    TForm1& form = f.open();
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    f.tickAt(QTime(7, 59, 40));
    f.tickAt(QTime(8, 0, 0));
    QTRY_COMPARE(f.sounded.size(), 2);
    if (stopAndStart)
        form.Button2->click();
    // The clock is set back before the press, so the run that starts sees 07:59:50.
    f.clock.set(QTime(7, 59, 50));
    form.Button1->click();
    f.tickAt(QTime(7, 59, 50));
    f.tickAt(QTime(8, 0, 0));
    // Gives any extra step the chance to start before the exact list is compared.
    QTest::qWait(20);
    QList<SoundStep> expected;
    for (int k = 0; k < bells; ++k)
        expected << SoundStep::file("ringing.wav") << SoundStep::file("c04.wav");
    QTRY_COMPARE(f.sounded, expected);
}

void TestMainWindow::exitLetsTheQueuedAnnouncementsPlay_data()
{
    QTest::addColumn<bool>("byCloseRequest"); // else "退出"
    QTest::newRow("退出") << false;
    QTest::newRow("close request from the window manager") << true;
}

// After Stop, leaving while an Announcement plays lets it and the rest of its minute play to the end.
void TestMainWindow::exitLetsTheQueuedAnnouncementsPlay()
{
    QFETCH(bool, byCloseRequest);
    Fixture f;
    TForm1& form = f.open();
    QSignalSpy exited(&form, &TForm1::exited);
    // With a duration of 0 the start and the end fall in the same minute, so one tick queues two
    // Announcements, each after its bell.
    f.fillSlot1("08", "00", "0"); // start and end in one minute: two Announcements
    form.Button1->click();
    // The first sound is held, so the exit request arrives while it is still playing.
    f.output.holdSounds = true;
    f.tickAt(QTime(8, 0, 0));
    QTRY_COMPARE(f.sounded.size(), 1);
    form.Button2->click();
    if (byCloseRequest)
        QVERIFY(!form.close());
    else
        form.Button3->click();

    QVERIFY(!form.Label28->isHidden());
    // While waiting the window says so and locks every control that could start, exit or edit.
    QCOMPARE(form.Label28->text(), QStringLiteral("正在播放广播，播完后自动退出……"));
    for (QWidget* control : std::initializer_list<QWidget*> {
             form.Button1, form.Button3, form.Button4, form.BitBtn2, form.Panel1, form.Panel2 })
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!form.close()); // a second request changes nothing
    // Each finish starts the next queued step, and exited must stay unsent until the last one has
    // played.
    for (int k = 1; k < 4; ++k) {
        QCOMPARE(exited.size(), 0);
        f.output.finish();
        QTRY_COMPARE(f.sounded.size(), k + 1);
    }
    QCOMPARE(exited.size(), 0);
    QVERIFY(f.output.isPlaying());
    f.output.finish();
    QTRY_COMPARE(exited.size(), 1);
    QCOMPARE(f.sounded,
        QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav"),
            SoundStep::file("ringing.wav"), SoundStep::file("c06.wav") }));
    // The voice is still stored on this delayed exit.
    QCOMPARE(IniFile(f.path("auto.ini")).readInteger("info", "nsound", 0), 3);
    // A further wait proves exited is sent once only.
    QTest::qWait(20);
    QCOMPARE(exited.size(), 1);
}

void TestMainWindow::exitDoesNotWaitForAReading_data()
{
    QTest::addColumn<bool>("announcementFirst");
    QTest::newRow("a reading alone") << false;
    QTest::newRow("a reading behind an Announcement") << true;
}

// A reading is the user's own: leaving ends it rather than waiting for it.
void TestMainWindow::exitDoesNotWaitForAReading()
{
    QFETCH(bool, announcementFirst);
    Fixture f;
    TForm1& form = f.open();
    QSignalSpy exited(&form, &TForm1::exited);
    // Records how many steps had started at the moment exited arrives.
    qsizetype soundedAtExit = -1;
    connect(&form, &TForm1::exited, this, [&] { soundedAtExit = f.sounded.size(); });
    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    f.output.holdSounds = true;
    if (announcementFirst)
        f.tickAt(QTime(8, 0, 0));
    // A reading is put straight onto the queue as a spoken step.
    f.run->queue().enqueue({ SoundStep::speech(QStringLiteral("考试须知")) });
    QTRY_COMPARE(f.sounded.size(), 1);
    form.Button2->click();
    form.Button3->click();
    if (announcementFirst) {
        QCOMPARE(exited.size(), 0);
        f.output.finish();
        QTRY_COMPARE(f.sounded.size(), 2);
        f.output.finish();
        QTRY_COMPARE(exited.size(), 1);
        // The Announcement's two steps play to the end, but the reading behind them never starts.
        QCOMPARE(soundedAtExit, 2); // ringing.wav and c04.wav, not the reading
    } else {
        // With only the reading playing, exit does not wait at all.
        QCOMPARE(exited.size(), 1);
    }
}

void TestMainWindow::readOnlyFolderStillStarts()
{
    Fixture f;
    // Owner read and execute only, so auto.ini cannot be created in the folder.
    QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    TForm1& form = f.open();
    QCOMPARE(
        f.messages.errors, QStringList { QStringLiteral("Unable to write to %1").arg(f.path("auto.ini")) });
    // The write failure is reported once, and the window still opens with its defaults.
    QCOMPARE(form.Label25->text(), QStringLiteral("雁汀县第二中学考试自动广播系统"));
    QVERIFY(form.RadioButton3->isChecked());
    // Write permission is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A miss shows as a red line, whole, with its replay and acknowledgement; the window is shown, as the user
// sees it.
void TestMainWindow::missedAnnouncementRaisesTheAlarm()
{
    Fixture f;
    TForm1& form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* alarm = form.findChild<MissedAlarm*>();
    // The alarm widget exists from the start but stays hidden until there is a miss.
    QVERIFY(alarm && !alarm->isVisible());

    f.fillSlot1("08", "00", "120");
    form.Button1->click();
    const QString silent = QStringLiteral("音频服务无响应");
    // Both queued outcomes report NotHeard with the same reason.
    f.output.outcomes = { { PlayOutcome::NotHeard, silent }, { PlayOutcome::NotHeard, silent } };
    f.tickAt(QTime(8, 0, 0));
    QTRY_VERIFY(alarm->isVisible());
    QLabel* line = alarm->findChild<QLabel*>();
    QTRY_VERIFY(line && line->isVisible());
    // A missed line reads as time, subject and event, then the reason it could not be heard.
    QCOMPARE(line->text(), QStringLiteral("08:00 语文 考试开始 未能播出：音频服务无响应"));
    QTRY_VERIFY(alarm->width() >= line->sizeHint().width());
    // The alarm is wide enough for the whole line and still ends inside the window.
    QVERIFY(alarm->geometry().right() < form.width());

    // 重播 queues it again now; the alarm is gone once it is dealt with.
    f.sounded.clear();
    // Finds a visible button of the alarm by its label, or gives null so QTRY_VERIFY can keep
    // waiting.
    const auto button = [alarm](const QString& text) {
        for (QPushButton* b : alarm->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    QTRY_VERIFY(button(QStringLiteral("重播")));
    button(QStringLiteral("重播"))->click();
    // The replay queues the bell and the Announcement again, and the alarm hides once they have
    // played.
    QTRY_COMPARE(f.sounded,
        (QList<SoundStep> {
            SoundStep::file(QStringLiteral("ringing.wav")), SoundStep::file(QStringLiteral("c04.wav")) }));
    QTRY_VERIFY(!alarm->isVisible());

    // A second miss, acknowledged.
    f.output.outcomes = { { PlayOutcome::NotHeard, silent }, { PlayOutcome::NotHeard, silent } };
    f.run->replay(-1); // no such miss: nothing happens
    f.tickAt(QTime(9, 45, 0));
    QTRY_VERIFY(alarm->isVisible());
    QTRY_VERIFY(button(QStringLiteral("知道了")));
    button(QStringLiteral("知道了"))->click();
    QTRY_VERIFY(!alarm->isVisible());
    // Acknowledging clears the run's list of misses as well as hiding the alarm.
    QVERIFY(f.run->misses().isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
