/*
 * Drives the settings dialog TForm3 through a SettingsRun harness rooted in a fresh temporary
 * directory, and checks three outcomes: which main-window BroadcastFields change and when, what
 * reaches auto.ini, and what the harness's messagesShown record holds. Most tests follow the same
 * order. They write an auto.ini or leave none, call startUp, optionally call selectVoice, and then
 * call openWindow, so the form loads from state that is already in place. Helpers write and read
 * files, build short PCM tones with WavFile::build, and type into editable combo boxes through
 * their line edits so the handlers see real key events. The last test calls
 * VoiceRecording::statusText directly and opens no window.
 */
#include "SettingsRun.h"

#include "platform/WavFile.h"
#include "settings/TForm3.h"
#include "settings/VoiceRecording.h"
#include "support/WheelTurn.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The settings window on the offscreen platform, with no audio server (see main): what reaches the main
// window's fields and when, what reaches auto.ini, and the players' refusals.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before and cleanup after every test function, and again for each data row,
    // so each row gets its own directory, harness and form.
    void init();
    void cleanup();

    void designStateBeforeTheFirstLoad();
    void loadShowsTheModesProfile_data();
    void loadShowsTheModesProfile();
    void checkBoxesReachTheFieldsAtOnce();
    void offsetsWaitForSaveExceptComboBox4();
    void combobox4RefusesWhatIsNotAWholeNumber_data();
    void combobox4RefusesWhatIsNotAWholeNumber();
    void switchingModesBackShowsTheStoredValues();
    void checkBox08EnablingSequence();
    void voiceTypeSelectsTheVoiceAndReloads();
    void ttsPanelShowsTheProfilesTexts();
    void recordButtonsOnlyForCustomVoices_data();
    void recordButtonsOnlyForCustomVoices();
    void saveWritesTheTickedModesProfileOnly();
    void saveWithoutTtsWritesNoTexts();
    void saveWithTtsWritesTextsAndFields();
    void saveStopsAtAMinutesBoxThatIsNotAWholeNumber();
    void saveStopsWhereTheFileCannotBeWritten();
    void okWithEmptySchoolNameClosesWithoutWriting();
    void escapeDoesNotClose();
    void returnSavesNothing_data();
    void returnSavesNothing();
    void wheelTurnsOnlyTheFocusedBox_data();
    void wheelTurnsOnlyTheFocusedBox();
    void execReturnsWhenOkCloses();
    void withoutSpeechSixEntriesAndNoTests();
    void testButtonSpeaksThroughTheQueue();
    void playShowsStatusUntilTheEnd();
    void recordingRefusedKeepsTheFormerFile_data();
    void recordingRefusedKeepsTheFormerFile();
    void statusText_data();
    void statusText();

private:
    // Valid only between init and cleanup, while m_dir holds the directory of the running test.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Truncates any existing file. A failed open or a short write records a test failure, but
    // QVERIFY and QCOMPARE return only from this helper.
    void writeFile(const QString& name, const QByteArray& bytes);
    // An unopenable or missing file reads as an empty array, so comparing "before" and "after"
    // contents also works when auto.ini was never written.
    QByteArray readFile(const QString& name) const;
    void writeIni(const QString& text) { writeFile(QStringLiteral("auto.ini"), text.toUtf8()); }
    QString readIni() const { return QString::fromUtf8(readFile(QStringLiteral("auto.ini"))); }
    QString iniValue(const QString& section, const QString& key) const;
    // Writes ms milliseconds of one constant sample value at 8000 Hz with two bytes per sample.
    // For example, 100 ms gives 8000*100/1000*2 = 1600 bytes of sample data.
    void writeTone(const QString& name, int ms);
    // Stores the form in the QPointer, so cleanup and the QTRY_VERIFY(!m_form) checks notice when
    // a closing form deletes itself.
    TForm3* openWindow();
    // Replaces the whole current text key by key, so an editing handler runs once per keystroke.
    // An empty text becomes a single Backspace over the selection, which leaves the box empty.
    static void typeInto(QComboBox* box, const QString& text);

    // Released last in cleanup, after the form and the harness are gone, so the directory is
    // removed only once nothing uses its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsRun> m_settingsRun;
    // Becomes null as soon as the form is destroyed, which happens after a close because of
    // WA_DeleteOnClose.
    QPointer<TForm3> m_form;
};

namespace {

// Lists the boxes in the order ComboBox1, 2, 8, 3, 4, 5, which matches rows 1, 2, 3, 4, 6, 7 in
// the data columns. ComboBox8 therefore sits third although its number is highest.
QStringList minutesTexts(const TForm3& form)
{
    return { form.ComboBox1->currentText(), form.ComboBox2->currentText(), form.ComboBox8->currentText(),
        form.ComboBox3->currentText(), form.ComboBox4->currentText(), form.ComboBox5->currentText() };
}

// Uses the same row order as minutesTexts, with CheckBox8 appended last as the cue-sound switch.
QList<bool> switchStates(const TForm3& form)
{
    return { form.CheckBox1->isChecked(), form.CheckBox2->isChecked(), form.CheckBox08->isChecked(),
        form.CheckBox3->isChecked(), form.CheckBox4->isChecked(), form.CheckBox5->isChecked(),
        form.CheckBox8->isChecked() };
}

// Ends the last line of body with a newline, like the lines before it.
QString iniText(const QString& body)
{
    return body + QLatin1Char('\n');
}

} // namespace

// QVERIFY ends the test when the temporary directory could not be created, before any harness
// points at it.
void TestSettingsWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsRun = std::make_unique<SettingsRun>(m_dir->path());
}

// The order matters: the form may still use the harness and its files. Deleting a null QPointer,
// as after a self-deleting close, does nothing.
void TestSettingsWindow::cleanup()
{
    delete m_form;
    m_settingsRun.reset();
    m_dir.reset();
}

void TestSettingsWindow::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestSettingsWindow::readFile(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestSettingsWindow::iniValue(const QString& section, const QString& key) const
{
    return IniFile(path(QStringLiteral("auto.ini"))).readString(section, key, QStringLiteral("<none>"));
}

void TestSettingsWindow::writeTone(const QString& name, int ms)
{
    PcmSound tone;
    tone.sampleRate = 8000;
    // The byte count is the sample rate times the duration in seconds times two bytes. Integer
    // division truncates any fraction of a sample.
    tone.samples = QByteArray(tone.sampleRate * ms / 1000 * 2, '\x10');
    writeFile(name, WavFile::build(tone));
}

TForm3* TestSettingsWindow::openWindow()
{
    // show is needed because several tests check isVisible, and that is false for a widget that
    // was never shown.
    m_form = m_settingsRun->newForm();
    m_form->show();
    return m_form;
}

void TestSettingsWindow::typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    else
        QTest::keyClicks(box->lineEdit(), text);
}

// Builds the form on the stack directly instead of through newForm, so no load has run. Every
// value checked here is the form's design state.
void TestSettingsWindow::designStateBeforeTheFirstLoad()
{
    m_settingsRun->startUp();
    TForm3 form(m_settingsRun->run, m_settingsRun->messagesShown);
    QVERIFY(form.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(form.ComboBox00->currentText(), QStringLiteral("男声普通话"));
    QCOMPARE(form.ComboBox00->count(), 7);
    // The expected values follow minutesTexts' order, so "4" is ComboBox8 (row 3) and "3" is
    // ComboBox3 (row 4).
    QCOMPARE(minutesTexts(form), QStringList({ "10", "5", "4", "3", "15", "15" }));
    QCOMPARE(switchStates(form), QList<bool>({ true, true, false, true, false, true, false }));
    QVERIFY(form.CheckBox7->isChecked() && !form.CheckBox7->isEnabled());
    QVERIFY(form.CheckBox6->isChecked() && !form.CheckBox6->isEnabled());
    QVERIFY(form.ComboBox8->isEnabled());
    QVERIFY(!form.ComboBox5->isEnabled());
    QVERIFY(form.RadioButton2->isChecked());
    QCOMPARE(form.Edit1->text(), QStringLiteral("雁汀二中"));
    QCOMPARE(form.ComboBox1->count(), 20);
    QCOMPARE(form.ComboBox1->itemText(19), QStringLiteral("20"));
    QVERIFY(form.CheckBox1->text().startsWith(QStringLiteral("正式开考前              分钟")));
    QCOMPARE(form.Button11->text(), QStringLiteral("保存"));
    QCOMPARE(form.Button5->text(), QStringLiteral("确定"));
    QCOMPARE(form.SpeedButton1->text(), QStringLiteral("测试"));
    QCOMPARE(form.MediaPlayer9->toolTip(), QStringLiteral("播放/停止/录音"));
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 1000);
    // Other tests look controls up by these object names with findChild, so each name must stay as
    // it is.
    for (const char* name : { "ComboBox00", "Label8", "CheckBox08", "ComboBox8", "Panel1", "edit07", "Edit08",
             "SpeedButton8", "MediaPlayer9", "GroupBox2", "RadioButton4", "Button11", "Button5", "Edit1" })
        QVERIFY2(form.findChild<QObject*>(QLatin1String(name)), name);
    // Nothing of the design state reached the main window.
    QCOMPARE(m_settingsRun->fields().schoolname, QStringLiteral("雁汀县第二中学"));
    QCOMPARE(m_settingsRun->fields().f8, true);
}

// Each row has exammode 3, so the load reads the info3 section and ignores the other sections.
void TestSettingsWindow::loadShowsTheModesProfile_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("minutes"); // rows 1, 2, 3, 4, 6, 7
    QTest::addColumn<QList<bool>>("switches"); // rows 1, 2, 3, 4, 6, 7 and the cue sound
    QTest::addColumn<QString>("school");

    // With no info3 section the mode-3 defaults appear: 8, 6, 4, 3, 15, 15, with every switch on
    // except row 6.
    QTest::newRow("mode 3 without info3")
        << iniText("[info]\nexammode=3") << QStringList { "8", "6", "4", "3", "15", "15" }
        << QList<bool> { true, true, true, true, false, true, true } << QStringLiteral("雁汀县第二中学");
    // n8=7 shows up third (ComboBox8), and the unrelated info2 entry n1=1 changes nothing.
    QTest::newRow("mode 3 stored") << iniText(
        "[info]\nexammode=3\nschoolname=实验中学\n[info3]\nn1=12\nn2=9\nn3=2\nn4=30\nn5=5\nn8=7\n"
        "f1=0\nf2=0\nf3=0\nf4=1\nf5=0\nf8=0\nfringing=0\n[info2]\nn1=1")
                                   << QStringList { "12", "9", "7", "2", "30", "5" }
                                   << QList<bool> { false, false, false, false, true, false, false }
                                   << QStringLiteral("实验中学");
    // Values outside the 1..20 lists still appear as text, with no clamping: 45 and -2 are shown
    // although no list item holds them.
    QTest::newRow("minutes outside 1..20 shown as stored")
        << iniText("[info]\nexammode=3\n[info3]\nn1=45\nn2=-2")
        << QStringList { "45", "-2", "4", "3", "15", "15" }
        << QList<bool> { true, true, true, true, false, true, true } << QStringLiteral("雁汀县第二中学");
}

// None of the ini texts sets nsound, and in each case the voice box shows "女声普通话" rather than the
// design's "男声普通话".
void TestSettingsWindow::loadShowsTheModesProfile()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, minutes);
    QFETCH(QList<bool>, switches);
    QFETCH(QString, school);
    writeIni(ini);
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    QVERIFY(form->RadioButton3->isChecked());
    QCOMPARE(form->sectionname, QStringLiteral("info3"));
    QCOMPARE(minutesTexts(*form), minutes);
    QCOMPARE(switchStates(*form), switches);
    QCOMPARE(form->Edit1->text(), school);
    QCOMPARE(form->ComboBox00->currentText(), QStringLiteral("女声普通话"));
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
}

// Takes a snapshot of auto.ini first, to show that none of the immediate field changes below is
// written to disk.
void TestSettingsWindow::checkBoxesReachTheFieldsAtOnce()
{
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    const QString before = readIni();
    BroadcastFields& fields = m_settingsRun->fields();
    QVERIFY(fields.f1);

    // A run in progress reads the fields at its next minute pass: Announcement 1 is off from now on.
    form->CheckBox1->click();
    QCOMPARE(fields.f1, false);
    form->CheckBox4->click();
    QCOMPARE(fields.f4, true);
    form->CheckBox8->click();
    QCOMPARE(fields.fringing, false);
    form->CheckBox08->click();
    QCOMPARE(fields.f8, false);
    // Unticking CheckBox08 also disables ComboBox8, as the design state has CheckBox08 unticked
    // with ComboBox8 enabled.
    QVERIFY(!form->ComboBox8->isEnabled());
    form->Edit1->setText(QStringLiteral("岚山中学"));
    QCOMPARE(fields.schoolname, QStringLiteral("岚山中学"));
    QCOMPARE(readIni(), before);
}

// Mode 2's stored row-1 offset is 8. Typing 12 into ComboBox1 leaves n1 at 8 until a save, while
// ComboBox4 writes n4 on every key.
void TestSettingsWindow::offsetsWaitForSaveExceptComboBox4()
{
    writeIni(iniText("[info]\nexammode=2"));
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    BroadcastFields& fields = m_settingsRun->fields();
    typeInto(form->ComboBox1, QStringLiteral("12"));
    QCOMPARE(fields.n1, 8);
    typeInto(form->ComboBox4, QStringLiteral("12"));
    QCOMPARE(fields.n4, 12);
    // List index i holds the number i+1 (index 19 is "20"), so index 4 activated by hand gives n4
    // = 5.
    form->ComboBox4->setCurrentIndex(4);
    emit form->ComboBox4->activated(4);
    QCOMPARE(fields.n4, 5);

    // Another mode without saving: the 12 is lost and n1 never changed.
    form->RadioButton1->click();
    QCOMPARE(fields.exammode, 1);
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("8"));
    QCOMPARE(fields.n1, 8);
    // The load sets ComboBox4's text from the program, which runs nothing: n4 keeps the user's choice.
    QCOMPARE(form->ComboBox4->currentText(), QStringLiteral("15"));
    QCOMPARE(fields.n4, 5);
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
}

// The handler runs after each key and reports the whole text so far. The last error message is
// therefore the full typed text, and n4 keeps the last prefix that parsed.
void TestSettingsWindow::combobox4RefusesWhatIsNotAWholeNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // after the last key
    QTest::addColumn<int>("n4");
    QTest::newRow("letters") << QStringLiteral("ab") << QStringLiteral("'ab' is not a valid integer value")
                             << 15;
    QTest::newRow("emptied") << QString() << QStringLiteral("'' is not a valid integer value") << 15;
    // Every key runs the handler: the "1" of "1.5" is a whole number and is taken.
    QTest::newRow("decimal") << QStringLiteral("1.5") << QStringLiteral("'1.5' is not a valid integer value")
                             << 1;
    // Nine 9s (999999999) still fit in a 32-bit int. The tenth 9 makes 9999999999, which exceeds
    // 2147483647 and is refused, so n4 stays 999999999.
    QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999")
                                    << QStringLiteral("'99999999999' is not a valid integer value")
                                    << 999999999;
}

// Default n4 is 15, the value kept when no prefix of the typed text parses.
void TestSettingsWindow::combobox4RefusesWhatIsNotAWholeNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, n4);
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    typeInto(form->ComboBox4, typed);
    QCOMPARE(m_settingsRun->messagesShown.errors.last(), message);
    QCOMPARE(m_settingsRun->fields().n4, n4);
}

// info2 is the loaded profile (n1 7, n2 9). The edits to ComboBox2 and CheckBox5 are discarded by
// switching to mode 1 and back.
void TestSettingsWindow::switchingModesBackShowsTheStoredValues()
{
    writeIni(iniText("[info]\nexammode=2\n[info1]\nn1=11\nf2=0\n[info2]\nn1=7\nn2=9"));
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("7"));
    typeInto(form->ComboBox2, QStringLiteral("3"));
    form->CheckBox5->click();

    form->RadioButton1->click();
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("11"));
    // Mode 1's stored f2=0 unticks CheckBox2, and that change reaches the main window's f2 at
    // once.
    QVERIFY(!form->CheckBox2->isChecked());
    QCOMPARE(m_settingsRun->fields().f2, false);
    QCOMPARE(form->sectionname, QStringLiteral("info1"));

    form->RadioButton2->click();
    QCOMPARE(m_settingsRun->fields().exammode, 2);
    QCOMPARE(minutesTexts(*form).mid(0, 2), QStringList({ "7", "9" }));
    QVERIFY(form->CheckBox2->isChecked());
    QVERIFY(form->CheckBox5->isChecked());
    QCOMPARE(m_settingsRun->fields().f2, true);
    QCOMPARE(m_settingsRun->fields().f5, true);
    // Switching modes writes nothing: exammode in auto.ini is still the 2 written at the start.
    QCOMPARE(iniValue("info", "exammode"), QStringLiteral("2"));
}

// Sets f8 true after start-up, to show that a load leaving CheckBox08 in its current state runs no
// handler and leaves the field untouched.
void TestSettingsWindow::checkBox08EnablingSequence()
{
    writeIni(iniText("[info]\nexammode=2\n[info2]\nf8=0\n[info3]\nf8=0"));
    m_settingsRun->startUp();
    BroadcastFields& fields = m_settingsRun->fields();
    fields.f8 = true; // as a different profile would have left it

    // A profile with f8 off on a fresh window changes no state: nothing runs.
    TForm3* form = openWindow();
    // Mode 2 stores f8=0, and CheckBox08 starts unticked, so nothing toggles: f8 stays true and
    // ComboBox8 stays enabled.
    QVERIFY(!form->CheckBox08->isChecked());
    QVERIFY(form->ComboBox8->isEnabled());
    QCOMPARE(fields.f8, true);

    // f8 on ticks the box: the main window follows and ComboBox8 stays enabled.
    form->RadioButton1->click();
    QVERIFY(form->CheckBox08->isChecked());
    QVERIFY(form->ComboBox8->isEnabled());
    QCOMPARE(fields.f8, true);
    // f8 is forced off before switching to mode 4, whose f8 is also on. The box stays ticked, no
    // handler runs, and the forced value survives.
    fields.f8 = false;
    form->RadioButton4->click(); // also on: no change, nothing runs
    QCOMPARE(fields.f8, false);
    fields.f8 = true;

    // Back to a profile with f8 off: unticked, ComboBox8 disabled, the main window's f8 off.
    form->RadioButton3->click();
    QVERIFY(!form->CheckBox08->isChecked());
    QVERIFY(!form->ComboBox8->isEnabled());
    QCOMPARE(fields.f8, false);
}

// Mode 1's row-4 offset is stored as 5. Typing 19 into ComboBox3 and then changing the voice shows
// that the voice change reloads the profile and drops the unsaved 19.
void TestSettingsWindow::voiceTypeSelectsTheVoiceAndReloads()
{
    writeIni(iniText("[info]\nexammode=1\n[info1]\nn3=5"));
    m_settingsRun->startUp();
    const QByteArray before = readFile("auto.ini");
    TForm3* form = openWindow();
    QCOMPARE(form->ComboBox00->currentText(), QStringLiteral("女声普通话"));
    typeInto(form->ComboBox3, QStringLiteral("19"));

    // The list index equals the voice code here, since index 4 makes selectVoice receive 4.
    form->ComboBox00->setCurrentIndex(4); // "自定义语音二"
    QCOMPARE(m_settingsRun->selectedVoices, QList<int>({ 4 }));
    const BroadcastFields& fields = m_settingsRun->fields();
    QCOMPARE(fields.nsound, 4);
    QCOMPARE(fields.s3, QStringLiteral("d03.wav"));
    QCOMPARE(fields.ftts, false);
    QCOMPARE(form->Label8->text(), QStringLiteral("4"));
    QVERIFY(form->RadioButton1->isChecked());
    QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("5"));
    // Compares raw bytes, so even a rewrite with identical content and a different key order would
    // fail.
    QCOMPARE(readFile("auto.ini"), before); // the voice set is stored by save or Exit only
}

// info2 stores str02 with trailing spaces, and the panel shows it trimmed. The other texts fall
// back to defaults, and info1's str02 is not read in mode 2.
void TestSettingsWindow::ttsPanelShowsTheProfilesTexts()
{
    writeIni(iniText("[info]\nexammode=2\n[info2]\nstr02=请监考老师带领考生入场  \n[info1]\nstr02=别的文字"));
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    QVERIFY(!form->Panel1->isVisible());

    form->ComboBox00->setCurrentText(QStringLiteral("文字转语音(tts)"));
    QVERIFY(form->Panel1->isVisible());
    QVERIFY(!form->MediaPlayer1->isVisible());
    QVERIFY(form->MediaPlayer9->isVisible());
    // Choosing text to speech sets nsound 8 and ftts. Choosing the computer voice afterwards sets
    // nsound 5 and clears ftts.
    QCOMPARE(m_settingsRun->fields().ftts, true);
    QCOMPARE(m_settingsRun->fields().nsound, 8);
    QCOMPARE(form->Edit02->text(), QStringLiteral("请监考老师带领考生入场"));
    QCOMPARE(form->Edit01->text(), QStringLiteral("请监考老师到考务办公室领取试卷"));
    QCOMPARE(form->Edit03->text(), QStringLiteral("请监考老师分发试卷"));
    QCOMPARE(form->edit07->text(), QStringLiteral("迟到考生不得入场"));

    form->ComboBox00->setCurrentText(QStringLiteral("电脑合成语音"));
    QVERIFY(!form->Panel1->isVisible());
    QVERIFY(form->MediaPlayer1->isVisible());
    QCOMPARE(m_settingsRun->fields().ftts, false);
    QCOMPARE(m_settingsRun->fields().nsound, 5);

    // A window opened while text to speech is selected shows the panel from the start.
    delete m_form;
    m_settingsRun->selectVoice(8);
    QVERIFY(openWindow()->Panel1->isVisible());
    QCOMPARE(m_form->ComboBox00->currentText(), QStringLiteral("文字转语音(tts)"));
}

void TestSettingsWindow::recordButtonsOnlyForCustomVoices_data()
{
    // Codes 2, 4 and 7 are the custom voices, and only those show Record on the three announcement
    // players.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("record");
    QTest::newRow("male") << 1 << false;
    QTest::newRow("female") << 3 << false;
    QTest::newRow("computer") << 5 << false;
    QTest::newRow("custom one") << 2 << true;
    QTest::newRow("custom two") << 4 << true;
    QTest::newRow("custom three") << 7 << true;
}

void TestSettingsWindow::recordButtonsOnlyForCustomVoices()
{
    QFETCH(int, code);
    QFETCH(bool, record);
    // Writes the three templates and, at 200 ms, the row-4 file of the chosen voice's family, so
    // row 4 has a recording and row 1 has none.
    writeTone(QStringLiteral("000.wav"), 100);
    writeTone(QStringLiteral("001.wav"), 100);
    writeTone(QStringLiteral("002.wav"), 100);
    writeTone(Catalogue::fileName(Catalogue::voiceSets()[Catalogue::positionOfCode(code)].family, 3), 200);
    m_settingsRun->startUp();
    m_settingsRun->selectVoice(code);
    TForm3* form = openWindow();

    // isVisibleTo checks the button's own visibility relative to its player, independent of
    // whether the window is shown.
    for (PlayerWidget* player : { form->MediaPlayer1, form->MediaPlayer5, form->MediaPlayer8 })
        QCOMPARE(player->button(PlayerWidget::Button::Record)->isVisibleTo(player), record);
    // The instructions player shows Record for every voice code in the data.
    QVERIFY(form->MediaPlayer9->button(PlayerWidget::Button::Record)->isVisibleTo(form->MediaPlayer9));

    // Row 4 (Announcement 3) has its file; row 1 has none: a custom voice offers its template to record over,
    // the others offer nothing.
    QCOMPARE(form->MediaPlayer5->player().fileName(), path(m_settingsRun->fields().s3));
    QCOMPARE(form->MediaPlayer5->button(PlayerWidget::Button::Play)->isEnabled(), true);
    QCOMPARE(form->MediaPlayer1->player().fileName(), record ? path(Catalogue::templateOf(code)) : QString());
    QCOMPARE(form->MediaPlayer1->button(PlayerWidget::Button::Play)->isEnabled(), record);
    QCOMPARE(form->MediaPlayer1->button(PlayerWidget::Button::Stop)->isEnabled(), false);
    // No "beforeexam.wav": the instructions player offers the template.
    QCOMPARE(form->MediaPlayer9->player().fileName(), path("000.wav"));
}

// The other sections, including a comment line, must survive a save as one unchanged block of
// text.
void TestSettingsWindow::saveWritesTheTickedModesProfileOnly()
{
    const QString others = QStringLiteral("[info1]\nn1=1\n; kept\n[info2]\nf3=0\n[info4]\nstr01=x\n");
    writeIni(QStringLiteral("[info]\nexammode=3\nnsound=3\n") + others);
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    typeInto(form->ComboBox1, QStringLiteral("9"));
    typeInto(form->ComboBox8, QStringLiteral("2"));
    form->CheckBox4->click();
    form->Edit1->setText(QStringLiteral("岚山中学"));
    form->Button11->click();

    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
    QVERIFY(form->isVisible());
    const QString ini = readIni();
    QVERIFY2(ini.contains(others), qPrintable(ini));
    const IniFile file(path("auto.ini"));
    QCOMPARE(file.readInteger("info", "exammode", 0), 3);
    QCOMPARE(file.readInteger("info", "nsound", 0), 3);
    QCOMPARE(file.readString("info", "schoolname", {}), QStringLiteral("岚山中学"));
    // Besides the typed n1=9 and n8=2 and the clicked f4, every value is a mode-3 default: n2 6,
    // n3 3, n4 15, n5 15, and all switches on.
    const QList<std::pair<const char*, int>> expected
        = { { "n1", 9 }, { "n2", 6 }, { "n3", 3 }, { "n4", 15 }, { "n5", 15 }, { "n8", 2 }, { "f1", 1 },
              { "f2", 1 }, { "f3", 1 }, { "f4", 1 }, { "f5", 1 }, { "f8", 1 }, { "fringing", 1 } };
    for (const auto& [key, value] : expected)
        QCOMPARE(file.readInteger("info3", key, -100), value);
    const BroadcastFields& fields = m_settingsRun->fields();
    QCOMPARE(fields.n1, 9);
    QCOMPARE(fields.n8, 2);
    QCOMPARE(fields.f4, true);
    // A successful save sets the main window's title once, from the school name followed by a
    // fixed suffix.
    QCOMPARE(m_settingsRun->titles, QStringList { QStringLiteral("岚山中学考试自动广播系统") });
    QCOMPARE(form->sectionname, QStringLiteral("info3"));

    // The next start loads info3.
    BroadcastFields next;
    SettingsFile::loadAtStartup(file, next);
    QCOMPARE(next.exammode, 3);
    QCOMPARE(next.n1, 9);
}

// Without text to speech, the save writes no str0* key, and the main window's str02 keeps its own
// text despite the edited Edit02.
void TestSettingsWindow::saveWithoutTtsWritesNoTexts()
{
    m_settingsRun->startUp();
    m_settingsRun->fields().str02 = QStringLiteral("主窗口的文字");
    TForm3* form = openWindow();
    form->Edit02->setText(QStringLiteral("新的文字"));
    form->Button11->click();
    QVERIFY(!readIni().contains(QStringLiteral("str0")));
    QCOMPARE(m_settingsRun->fields().str02, QStringLiteral("主窗口的文字"));
}

void TestSettingsWindow::saveWithTtsWritesTextsAndFields()
{
    m_settingsRun->startUp();
    m_settingsRun->selectVoice(8);
    TForm3* form = openWindow();
    form->Edit02->setText(QStringLiteral("新的文字"));
    // Default exammode is 1, so RadioButton4 switches to mode 4 and reloads info4. The reload
    // discards the first edit and restores the default text.
    form->RadioButton4->click(); // the load puts the stored (default) texts back
    QCOMPARE(form->Edit02->text(), QStringLiteral("监考老师组织考生进入考室"));
    form->Edit02->setText(QStringLiteral("新的文字"));
    form->Button11->click();
    QCOMPARE(iniValue("info4", "str02"), QStringLiteral("新的文字"));
    // str08 was never edited but is still written, which shows that the save writes every text of
    // the ticked profile.
    QCOMPARE(iniValue("info4", "str08"), QStringLiteral("请监考老师当众拆封试卷"));
    QCOMPARE(iniValue("info", "nsound"), QStringLiteral("8"));
    QCOMPARE(m_settingsRun->fields().str02, QStringLiteral("新的文字"));
}

// Switches to mode 3, edits rows 1 and 4 and a switch, then presses "确定" with 'abc' in ComboBox3
// (row 4).
void TestSettingsWindow::saveStopsAtAMinutesBoxThatIsNotAWholeNumber()
{
    writeIni(iniText("[info]\nexammode=1"));
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    form->RadioButton3->click();
    typeInto(form->ComboBox1, QStringLiteral("9"));
    typeInto(form->ComboBox3, QStringLiteral("abc"));
    form->CheckBox1->click();
    form->Button5->click();

    QCOMPARE(m_settingsRun->messagesShown.errors,
        QStringList { QStringLiteral("'abc' is not a valid integer value") });
    QVERIFY(m_form && m_form->isVisible()); // the failed save ends the handler: the window stays open
    // The keys are written one by one in order: exammode, n1 and n2 are on disk, while n3 and
    // everything after it (such as f1) were never written.
    QCOMPARE(iniValue("info", "exammode"), QStringLiteral("3"));
    QCOMPARE(iniValue("info3", "n1"), QStringLiteral("9"));
    QCOMPARE(iniValue("info3", "n2"), QStringLiteral("6"));
    QCOMPARE(iniValue("info3", "n3"), QStringLiteral("<none>"));
    QCOMPARE(iniValue("info3", "f1"), QStringLiteral("<none>"));
    QCOMPARE(m_settingsRun->fields().exammode, 3);
    // The main window's n1 keeps its old 8, so the fields are updated only after the whole profile
    // is written, and no title is set.
    QCOMPARE(m_settingsRun->fields().n1, 8);
    QVERIFY(m_settingsRun->titles.isEmpty());
}

void TestSettingsWindow::saveStopsWhereTheFileCannotBeWritten()
{
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    typeInto(form->ComboBox1, QStringLiteral("9"));

    // Root may write anywhere, so the settings file's own size limit stands in for a refused write: the file
    // sits just below the limit, and the first write that finds it above refuses; the keys before stay
    // written. (Put in place after the window has read the file, as every read parses it whole.)
    const QByteArray head = "[info]\nexammode=3\n[info1]\nn1=7\n;";
    // head is 32 bytes, so the file holds 32 + (MaxFileSize - 34) + 1 = MaxFileSize - 1 bytes.
    // Rewriting exammode=1 and n1=9 keeps that size, so those keys still go through.
    writeFile("auto.ini", head + QByteArray(IniFile::MaxFileSize - head.size() - 2, 'x') + "\n");
    form->Button11->click();

    QCOMPARE(m_settingsRun->messagesShown.errors,
        QStringList { QStringLiteral("Unable to write to %1").arg(path("auto.ini")) });
    const QByteArray ini = readFile("auto.ini");
    // The file starts with the rewritten values, while later keys and the school name never
    // reached it.
    QVERIFY(ini.startsWith("[info]\nexammode=1\n[info1]\nn1=9\n"));
    for (const char* notWritten : { "n5=", "n8=", "f1=", "fringing=", "nsound=", "schoolname=" })
        QVERIFY2(!ini.contains(notWritten), notWritten);
    QVERIFY(m_settingsRun->titles.isEmpty());
    QCOMPARE(m_settingsRun->fields().n1, 8);

    // A settings file that is a folder refuses the very first key.
    m_settingsRun->messagesShown.clear();
    QVERIFY(QFile::remove(path("auto.ini")));
    QVERIFY(QDir(m_dir->path()).mkdir("auto.ini"));
    // Nothing in the window can mend that, so "确定" still closes it after the message: without a window
    // manager it is the only way out.
    form->Button5->click();
    QCOMPARE(m_settingsRun->messagesShown.errors,
        QStringList { QStringLiteral("Unable to write to %1").arg(path("auto.ini")) });
    // The form is hidden at once but deleted later, so the QTRY_VERIFY waits for the QPointer to
    // clear.
    QVERIFY(!m_form || !m_form->isVisible());
    QCOMPARE(m_settingsRun->instructionsReopened, 1);
    QTRY_VERIFY(!m_form);
}

// With an empty school name, "确定" shows a prompt and closes without touching the file. The
// unticked f1 stays in the main window.
void TestSettingsWindow::okWithEmptySchoolNameClosesWithoutWriting()
{
    writeIni(iniText("[info]\nexammode=2\nschoolname=实验中学\n[info2]\nf1=1"));
    m_settingsRun->startUp();
    const QByteArray before = readFile("auto.ini");
    TForm3* form = openWindow();
    form->CheckBox1->click();
    form->Edit1->clear();
    QCOMPARE(m_settingsRun->fields().schoolname, QString());
    form->Button5->click();

    QCOMPARE(m_settingsRun->messagesShown.informs, QStringList { QStringLiteral("请输入学校名称！") });
    QCOMPARE(readFile("auto.ini"), before);
    QCOMPARE(m_settingsRun->instructionsReopened, 1);
    QTRY_VERIFY(!m_form); // closed and deleted
    QCOMPARE(m_settingsRun->fields().f1, false);

    // The next opening shows the stored profile; the main window takes back only the switches whose boxes the
    // load changes from their initial state (f1 stays off: CheckBox1 starts ticked and is ticked by the
    // load).
    openWindow();
    QVERIFY(m_form->CheckBox1->isChecked());
    QCOMPARE(m_settingsRun->fields().f1, false);
    QCOMPARE(m_settingsRun->fields().schoolname, QStringLiteral("实验中学"));
}

// Escape is sent to the form itself. The window stays shown, and no close-path work runs, as
// instructionsReopened stays 0.
void TestSettingsWindow::escapeDoesNotClose()
{
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    QTest::keyClick(form, Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(m_settingsRun->instructionsReopened, 0);
}

void TestSettingsWindow::returnSavesNothing_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("typed");
    QTest::newRow("minutes box") << "ComboBox1"
                                 << "17";
    QTest::newRow("late candidates' minutes box") << "ComboBox4"
                                                  << "12";
    QTest::newRow("school name") << "Edit1"
                                 << "abc";
    QTest::newRow("check box") << "CheckBox2"
                               << "";
    QTest::newRow("voice type") << "ComboBox00"
                                << "";
}

// Return in any control neither saves nor adds what was typed to a list: only "保存" and "确定" save.
void TestSettingsWindow::returnSavesNothing()
{
    QFETCH(QString, focused);
    QFETCH(QString, typed);
    writeIni(iniText("[info]\nexammode=2\nschoolname=实验中学\n[info2]\nn1=9"));
    m_settingsRun->startUp();
    const QByteArray before = readFile("auto.ini");
    TForm3* form = openWindow();
    // On the offscreen platform the window must be active before focus and key clicks reach the
    // intended widget.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto* control = form->findChild<QWidget*>(focused);
    QVERIFY(control);
    control->setFocus(Qt::TabFocusReason);
    QWidget* target = control;
    // Keys for an editable box go to its line edit. The selection makes typed text replace the
    // current value.
    if (auto* box = qobject_cast<QComboBox*>(control); box && box->isEditable()) {
        target = box->lineEdit();
        box->lineEdit()->selectAll();
    }
    QTest::keyClicks(target, typed);
    // Both the main Return key and the keypad Enter are sent, so neither may trigger a default
    // button.
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);

    QVERIFY(m_form && m_form->isVisible());
    QCOMPARE(readFile("auto.ini"), before);
    QVERIFY(m_settingsRun->titles.isEmpty());
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
    // An editable QComboBox normally inserts the typed text as a new item on Return. Each list
    // keeping its 20 items shows that this did not happen.
    for (QComboBox* box : { form->ComboBox1, form->ComboBox2, form->ComboBox3, form->ComboBox4,
             form->ComboBox5, form->ComboBox8 })
        QCOMPARE(box->count(), 20);
    QCOMPARE(form->ComboBox00->count(), 7);
    QCOMPARE(m_settingsRun->fields().n1, 9);
}

void TestSettingsWindow::wheelTurnsOnlyTheFocusedBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("row 1 minutes") << "ComboBox1";
    QTest::newRow("late candidates' minutes") << "ComboBox4";
    QTest::newRow("voice type") << "ComboBox00";
}

// A wheel passing over an unfocused box changes no offset and no voice, not even those that reach the main
// window at once; a focused box still turns.
void TestSettingsWindow::wheelTurnsOnlyTheFocusedBox()
{
    QFETCH(QString, name);
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto* box = form->findChild<QComboBox*>(name);
    QVERIFY(box);
    const QString text = box->currentText();
    // Moves focus to Edit1, so the box under the wheel is unfocused.
    form->Edit1->setFocus(Qt::MouseFocusReason);
    // Copies the fields, so the checks below compare against values taken before the wheel turned.
    const BroadcastFields fieldsBefore = m_settingsRun->fields();
    turnWheel(box);
    QCOMPARE(box->currentText(), text);
    QVERIFY(!box->hasFocus());
    QCOMPARE(m_settingsRun->fields().n4, fieldsBefore.n4);
    QCOMPARE(m_settingsRun->fields().nsound, fieldsBefore.nsound);
    QVERIFY(m_settingsRun->selectedVoices.isEmpty());

    // Gives the box focus with a tab reason, then turns the wheel again to show that focused boxes
    // still respond.
    box->setFocus(Qt::TabFocusReason);
    turnWheel(box);
    QVERIFY(box->currentText() != text);
}

void TestSettingsWindow::execReturnsWhenOkCloses()
{
    m_settingsRun->startUp();
    m_form = m_settingsRun->newForm();
    // A zero-delay timer fires inside exec's event loop, so exec can return only because the OK
    // click closed the dialog.
    QTimer::singleShot(0, m_form, [this] { m_form->Button5->click(); });
    m_form->exec(); // as the main window's "设置" button runs it
    QCOMPARE(m_settingsRun->instructionsReopened, 1);
    QTRY_VERIFY(!m_form);
    // A start-up with no auto.ini saves exammode 1 from the default profile.
    QCOMPARE(IniFile(path("auto.ini")).readInteger("info", "exammode", 0), 1);
}

void TestSettingsWindow::withoutSpeechSixEntriesAndNoTests()
{
    // Replaces the harness built by init with one whose second argument is false, before anything
    // is written or started.
    m_settingsRun = std::make_unique<SettingsRun>(m_dir->path(), false);
    writeIni(iniText("[info]\nnsound=8"));
    m_settingsRun->startUp();
    m_settingsRun->selectVoice(Catalogue::FemaleCode); // start-up without speech applies the female voice
    TForm3* form = openWindow();
    // Without speech the voice list has six entries and no text-to-speech item, and the three test
    // buttons are disabled.
    QCOMPARE(form->ComboBox00->count(), 6);
    QCOMPARE(form->ComboBox00->findText(QStringLiteral("文字转语音(tts)")), -1);
    for (QToolButton* b : { form->SpeedButton1, form->SpeedButton5, form->SpeedButton8 })
        QVERIFY(!b->isEnabled());
    QVERIFY(m_settingsRun->messagesShown.all.isEmpty());
}

void TestSettingsWindow::testButtonSpeaksThroughTheQueue()
{
    m_settingsRun->startUp();
    m_settingsRun->selectVoice(8);
    TForm3* form = openWindow();
    // Spies on the announcement queue's idle signal, which is emitted once all queued speech is
    // done.
    QSignalSpy idle(&m_settingsRun->queue(), &AnnouncementQueue::idle);
    form->Edit04->setText(QStringLiteral("考试开始了"));
    form->SpeedButton5->click();
    form->SpeedButton1->click();
    // idle may fire before wait starts listening, so a signal already recorded by the spy also
    // counts. QTRY_COMPARE then waits for the spoken list.
    QVERIFY(idle.wait(5000) || !idle.isEmpty());
    // The spoken order follows the clicks: Edit04's new text from SpeedButton5 first, then
    // Edit01's default text from SpeedButton1.
    QTRY_COMPARE(m_settingsRun->speechEngine.spoken(),
        QStringList({ QStringLiteral("考试开始了"), QStringLiteral("请监考老师到考务办公室领取试卷") }));
}

void TestSettingsWindow::playShowsStatusUntilTheEnd()
{
    // Gives row 1 its file for the default voice, so its Play button is enabled and Record stays
    // hidden.
    writeTone("c01.wav", 300);
    m_settingsRun->startUp();
    TForm3* form = openWindow();
    PlayerWidget* player = form->MediaPlayer1;
    QVERIFY(player->button(PlayerWidget::Button::Play)->isEnabled());
    QVERIFY(!player->button(PlayerWidget::Button::Record)->isVisibleTo(player));

    QSignalSpy notified(player, &PlayerWidget::notify);
    player->button(PlayerWidget::Button::Play)->click();
    QCOMPARE(form->nmediaplayer, 1);
    QCOMPARE(form->Label8->text(), QStringLiteral("正在播放中..."));
    QVERIFY(form->Label8->isVisible());
    // The status label is placed 10 pixels right of the playing player's right edge, at the same
    // height.
    QCOMPARE(form->Label8->x(), player->x() + player->width() + 10);
    QCOMPARE(form->Label8->y(), player->y());
    QVERIFY(form->Timer1->isActive());
    // Calls the timer slot directly to render the status without waiting a second. With no device,
    // both position and length read 00:00.
    form->Timer1Timer();
    QVERIFY(form->Label8->text().startsWith(QStringLiteral("播放中...\n00:00/ 00:00")));

    // With no audio device the play ends at once; the notification hides the label, the timer goes on.
    QVERIFY(notified.wait(2000));
    QVERIFY(!form->Label8->isVisible());
    QVERIFY(form->Timer1->isActive());
    QVERIFY(player->button(PlayerWidget::Button::Play)->isEnabled());
}

void TestSettingsWindow::recordingRefusedKeepsTheFormerFile_data()
{
    QTest::addColumn<QByteArray>("templateBytes"); // empty: no template at all
    QTest::addColumn<QString>("message");
    // A valid 8000 Hz mono template holding 800 bytes, so the refusal can come only from the
    // missing sound input.
    QTest::newRow("no sound input") << WavFile::build(PcmSound { 8000, 1, QByteArray(800, '\x20') })
                                    << QStringLiteral("录音设备");
    // An empty array means no 001.wav is written at all, and the message names the missing file.
    QTest::newRow("template missing") << QByteArray() << QStringLiteral("“001.wav”不存在");
    QTest::newRow("template corrupt") << QByteArray("RIFF....WAVEjunk") << QStringLiteral("“001.wav”已损坏");
}

void TestSettingsWindow::recordingRefusedKeepsTheFormerFile()
{
    QFETCH(QByteArray, templateBytes);
    QFETCH(QString, message);
    if (!templateBytes.isEmpty())
        writeFile("001.wav", templateBytes);
    // Writes the former row-4 recording of voice 4, whose bytes must survive every refusal
    // unchanged.
    writeTone("d03.wav", 500);
    const QByteArray before = readFile("d03.wav");
    m_settingsRun->startUp();
    m_settingsRun->selectVoice(4);
    TForm3* form = openWindow();
    PlayerWidget* row4 = form->MediaPlayer5;
    // Row 4's player carries tag 3, the index used for its announcement file.
    QCOMPARE(row4->tag(), 3);
    QVERIFY(row4->button(PlayerWidget::Button::Record)->isEnabled());

    row4->button(PlayerWidget::Button::Record)->click();
    // A missing sound input is known only once the audio server has answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_settingsRun->messagesShown.informs.size(), 1, 10000);
    QVERIFY2(m_settingsRun->messagesShown.informs.first().contains(message),
        qPrintable(m_settingsRun->messagesShown.informs.first()));
    QCOMPARE(readFile("d03.wav"), before);
    // After a refusal the recording flag is false and Timer1 is not running, so no status updates
    // continue.
    QCOMPARE(form->frecording, false);
    QVERIFY(!form->Timer1->isActive());
    // The player is back on the former recording, which can still be played.
    QCOMPARE(row4->player().fileName(), path("d03.wav"));
    QVERIFY(row4->button(PlayerWidget::Button::Play)->isEnabled());
}

// Position and length are milliseconds, shown as minutes:seconds with the seconds rounded down.
void TestSettingsWindow::statusText_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("text");
    QTest::newRow("recording 75 s") << true << qint64(75000) << qint64(75000)
                                    << QStringLiteral("录音中...\n01:15/ 01:15");
    // 999 ms becomes 0 s and 9999 ms becomes 9 s, giving 00:00/ 00:09.
    QTest::newRow("fractions dropped")
        << false << qint64(999) << qint64(9999) << QStringLiteral("播放中...\n00:00/ 00:09");
    // 3599999 ms is 59 minutes and 59.999 seconds, shown as 59:59.
    QTest::newRow("ten and more") << false << qint64(600000) << qint64(3599999)
                                  << QStringLiteral("播放中...\n10:00/ 59:59");
    // 6000000 ms is 100 minutes, so the minutes field grows past two digits rather than wrapping.
    QTest::newRow("beyond 99 minutes")
        << true << qint64(6000000) << qint64(6000000) << QStringLiteral("录音中...\n100:00/ 100:00");
}

void TestSettingsWindow::statusText()
{
    QFETCH(bool, recording);
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QFETCH(QString, text);
    QCOMPARE(VoiceRecording::statusText(recording, position, length), text);
}

int main(int argc, char** argv)
{
    // No audio server: playing ends at once and recording finds no input.
    qputenv("PULSE_SERVER", "unix:/nonexistent/lanzhong-no-audio");
    QApplication app(argc, argv);
    TestSettingsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingswindow.moc"
