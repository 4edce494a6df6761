#include "app/TForm1.h"

#include "app/MissedAlarm.h"
#include "engine/Catalogue.h"
#include "engine/ExamRun.h"
#include "instructions/RecordedInstructions.h"
#include "instructions/TForm7.h"
#include "platform/Branding.h"
#include "platform/IniFile.h"
#include "platform/KeepAwake.h"
#include "platform/MessageService.h"
#include "platform/ProgramError.h"
#include "platform/ProgramFolders.h"
#include "platform/SpeechEngine.h"
#include "settings/SettingsFile.h"
#include "settings/TForm3.h"
#include "timetable/TimetablePanel.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString StartRefused = QStringLiteral("请设定考试信息！可设置一个科目或多个科目。");
const QString ExitRefused
    = QStringLiteral("岚钟考试自动广播系统正在玩命地工作，不能退出，如需退出，请先点<停止>");
const QString SpeechMissing = QStringLiteral("你的电脑TTS语音没有安装或配置有问题，文本转语音功能无法使用！");
const QString Finishing = QStringLiteral("正在播放广播，播完后自动退出……");

QPushButton* makeButton(
    QWidget* parent, const char* name, const QString& text, const QRect& geometry, int pixelSize)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(Branding::yaHei(pixelSize));
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(Branding::yaHei(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TForm1::TForm1(ExamRun& run, MessageService& messages, QWidget* parent)
    : QWidget(parent)
    , m_run(run)
    , m_messages(messages)
    , m_keepAwake(std::make_unique<KeepAwake>(QStringLiteral("考试自动广播系统正在工作中")))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Branding::applicationTitle());
    // No close, minimise or maximise button: the program is left through "退出".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(858, 647);
    setBackground(this, QColor(0xDB, 0xEC, 0xE1));

    connect(&m_run, &ExamRun::failed, this, [this](const QString& message) { m_messages.error(message); });
    connect(&m_run.queue(), &AnnouncementQueue::itemFinished, this, &TForm1::leaveWhenAnnouncementsPlayed);
    connect(&m_run, &ExamRun::ticked, this, &TForm1::showTime);
    connect(&m_run, &ExamRun::minutePassed, this, &TForm1::showPass);
    connect(&m_run, &ExamRun::titleChanged, this, &TForm1::showTitle);
    // The run's voice, however it was chosen, ticks its button; the tick is not a new choice.
    connect(&m_run, &ExamRun::voiceSelected, this, [this](int code) {
        QRadioButton* button = radioButtonOf(code);
        const QSignalBlocker quiet(button);
        button->setChecked(true);
    });

    createControls();
    FormCreate();
    // Not a subject box: leaving one learns its text, which an empty first focus must not do.
    Button1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    Label1 = makeLabel(this, "Label1", QString(), QColor(0x00, 0xFF, 0x00), 35);
    Label25 = makeLabel(this, "Label25", QString(), Qt::red, 35);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label25->setAttribute(Qt::WA_TranslucentBackground);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("播放考试须知"), QRect(627, 68, 113, 30), 16);
    BitBtn1->setStyleSheet(QStringLiteral("color: blue;"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("TTS朗读"), QRect(739, 68, 55, 30), 13);
    BitBtn2->setStyleSheet(QStringLiteral("color: purple;"));
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("播放记录"), QRect(794, 68, 58, 30), 13);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::journalRequested);
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("播放计划"), QRect(794, 36, 58, 30), 13);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::planRequested);
    BitBtn5 = makeButton(this, "BitBtn5", QStringLiteral("教室屏幕"), QRect(794, 4, 58, 30), 13);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::roomScreensRequested);
    m_instructions = new RecordedInstructions(BitBtn1, folders().writeDir(), m_messages, this);

    Panel1 = new TimetablePanel(folders().writeDir(), m_messages, this);
    Panel1->move(43, 105);
    m_run.setTimetable([this] { return Panel1->texts(); });

    createRunningPanel();
    createVoiceBar();
    createButtons();

    // Over the top of the timetable, where it cannot be missed, while an Announcement waits to be dealt with.
    auto* alarm = new MissedAlarm(m_run, this);
    alarm->move(8, 62);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(60000);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
}

void TForm1::createRunningPanel()
{
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(228, 104, 574, 408);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setBackground(Panel3, QColor(0xA0, 0xE2, 0xD2));
    Panel3->hide();

    Label27 = makeLabel(Panel3, "Label27", QStringLiteral("当前时间"), Qt::blue, 37);
    Label27->move(85, 34);
    Label26 = makeLabel(Panel3, "Label26", QStringLiteral("100分钟"), QColor(0x00, 0x80, 0x00), 37);
    Label26->move(12, 133);
    Label00 = makeLabel(Panel3, "Label00",
        QStringLiteral("考试自动广播系统正在工作中，请不要关闭本软件或关闭电脑。"), Qt::red, 17);
    Label00->setGeometry(30, 297, 507, 24);
    Label00->hide();
}

void TForm1::createVoiceBar()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(8, 530, 686, 33);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);

    struct Radio
    {
        QRadioButton** member;
        const char* name;
        int x;
        int code;
    };
    const Radio radios[] = {
        { &RadioButton1, "RadioButton1", 3, 1 },
        { &RadioButton3, "RadioButton3", 88, 3 },
        { &RadioButton5, "RadioButton5", 173, 5 },
        { &RadioButton2, "RadioButton2", 273, 2 },
        { &RadioButton4, "RadioButton4", 367, 4 },
        { &RadioButton7, "RadioButton7", 471, 7 },
        { &RadioButton6, "RadioButton6", 567, 8 },
    };
    for (const Radio& radio : radios) {
        auto* button = new QRadioButton(Catalogue::captionOfCode(radio.code), Panel2);
        button->setObjectName(QLatin1String(radio.name));
        button->setFont(Branding::yaHei(11, false));
        button->move(radio.x, 7);
        button->adjustSize();
        const int code = radio.code;
        button->setChecked(code == Catalogue::FemaleCode); // the design state: the female voice
        // However the button came to be checked: a click, the keyboard, or an accessibility tool's toggle.
        connect(button, &QRadioButton::toggled, this, [this, code](bool checked) {
            if (checked)
                m_run.selectVoice(code);
        });
        *radio.member = button;
    }
}

void TForm1::createButtons()
{
    Button5 = makeButton(this, "Button5", QStringLiteral("导出"), QRect(704, 530, 57, 33), 13);
    Button6 = makeButton(this, "Button6", QStringLiteral("导入"), QRect(768, 530, 57, 33), 13);
    connect(Button5, &QPushButton::clicked, this, [this] { Panel1->Button5Click(this); });
    connect(Button6, &QPushButton::clicked, this, [this] { Panel1->Button6Click(this); });

    Button1 = makeButton(this, "Button1", QStringLiteral("启动"), QRect(43, 569, 100, 60), 32);
    Button2 = makeButton(this, "Button2", QStringLiteral("停止"), QRect(185, 569, 100, 60), 32);
    Button4 = makeButton(this, "Button4", QStringLiteral("设置"), QRect(328, 569, 100, 60), 32);
    Button8 = makeButton(this, "Button8", QStringLiteral("帮助"), QRect(471, 569, 100, 60), 32);
    Button3 = makeButton(this, "Button3", QStringLiteral("退出"), QRect(614, 569, 100, 60), 32);
    Button2->setEnabled(false);
    Label28 = makeLabel(this, "Label28", Finishing, Qt::red, 20);
    Label28->move(43, 72);
    Label28->hide();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
}

// The whole start-up, in its order. The run has set its own start-up state (sabc, timenow1, totaltime,
// fttsright, the cue and voice file names).
void TForm1::FormCreate()
{
    BroadcastFields& fields = m_run.fields();
    if (!fields.fttsright) {
        m_messages.inform(SpeechMissing);
        BitBtn2->setEnabled(false);
        RadioButton6->setEnabled(false);
    }
    Label26->hide();
    Label27->hide();
    QDir::setCurrent(folders().writeDir());
    fields.subject.clear();
    Panel1->loadSubjects();

    m_inifile = std::make_unique<IniFile>(SettingsFile::path(folders().writeDir()));
    SettingsFile::startUp(*m_inifile, m_run);

    try {
        fields.totalnum = SettingsFile::countStart(*m_inifile);
    } catch (const ProgramError& e) {
        // A read-only folder: the program still runs; the settings simply cannot be kept.
        m_messages.error(e.message());
    }
    m_run.retitle(fields.schoolname);
    m_instructions->open();
}

const ProgramFolders& TForm1::folders() const
{
    return m_run.folders();
}

QRadioButton* TForm1::radioButtonOf(int code) const
{
    switch (code) {
    case 1:
        return RadioButton1;
    case 2:
        return RadioButton2;
    case 3:
        return RadioButton3;
    case 4:
        return RadioButton4;
    case 5:
        return RadioButton5;
    case 7:
        return RadioButton7;
    case 8:
        return RadioButton6;
    default:
        return nullptr;
    }
}

void TForm1::showTitle(const QString& title)
{
    Label25->setText(title);
    Label1->setText(title);
    Label25->adjustSize();
    Label1->adjustSize();
    const int outerWidth = frameGeometry().width();
    Label25->move((outerWidth - Label25->width()) / 2, 9);
    Label1->move(Label25->x() + 2, Label25->y() + 2);
}

void TForm1::setTimeControlsEnabled(bool enabled)
{
    Panel1->setTimeControlsEnabled(enabled);
}

// Start, and "全屏" while running.
void TForm1::Button1Click()
{
    if (!SlotRules::inUse(Panel1->texts()[0])) {
        m_messages.inform(StartRefused);
        return;
    }
    // Timers already on go on unchanged; "全屏" during a run begins nothing new.
    m_run.start();
    if (!Timer3->isActive())
        Timer3->start();
    Panel3->show();
    Button1->setText(QStringLiteral("全屏"));
    Button2->setEnabled(true);
    if (!Timer2->isActive())
        Timer2->start();
    Button6->setEnabled(false);
    setTimeControlsEnabled(false);
    m_keepAwake->hold();

    if (m_form5) {
        if (!m_form5->isVisible())
            m_form5->show();
        m_form5->raise();
        m_form5->activateWindow();
    }
}

void TForm1::Button2Click()
{
    Button2->setEnabled(false);
    Button1->setEnabled(true);
    m_run.stop();
    Panel3->hide();
    Timer2->stop();
    Timer3->stop();
    m_keepAwake->release();
    Button6->setEnabled(true);
    Button1->setText(QStringLiteral("启动"));
    Label00->hide();
    Label26->hide();
    Label27->hide();
    setTimeControlsEnabled(true);
}

void TForm1::Button3Click()
{
    if (m_finishing)
        return;
    if (m_run.isRunning()) {
        m_messages.inform(ExitRefused);
        return;
    }
    try {
        SettingsFile::storeVoice(*m_inifile, m_run.fields().nsound);
    } catch (const ProgramError& e) {
        // Not being able to keep the voice choice must not keep the program from closing.
        m_messages.error(e.message());
    }
    if (!m_run.queue().hasAnnouncements()) {
        leave();
        return;
    }
    // An Announcement is never cut off in the middle, nor the rest of its minute dropped: the program ends
    // once those already queued have played. A reading or a speech test is not waited for: whoever leaves
    // started it and wants the program to end, and a reading can go on for many minutes.
    m_finishing = true;
    Label28->show();
    for (QWidget* control : std::initializer_list<QWidget*> {
             Button1, Button3, Button4, Button5, Button6, Button8, BitBtn1, BitBtn2, Panel1, Panel2 })
        control->setEnabled(false);
}

void TForm1::leaveWhenAnnouncementsPlayed()
{
    if (m_finishing && !m_run.queue().hasAnnouncements())
        leave();
}

void TForm1::leave()
{
    m_finishing = false;
    m_exiting = true;
    close();
    emit exited();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    // A close from the window manager goes the way of "退出", with its refusal during a run and its wait for
    // the Announcements still to play.
    event->ignore();
    Button3Click();
}

void TForm1::Button4Click()
{
    m_instructions->close();
    auto* form3 = new TForm3(m_run, m_messages, this);
    // The settings window has released "beforeexam.wav": "播放考试须知" shows again if it exists.
    connect(form3, &TForm3::instructionsReleased, m_instructions, &RecordedInstructions::open);
    form3->exec();
}

void TForm1::Button8Click()
{
    if (m_form6)
        m_form6->exec();
}

void TForm1::BitBtn2Click()
{
    auto* form7 = new TForm7(folders().writeDir(), m_run.queue(), m_messages, this);
    form7->exec();
}

void TForm1::showTime(const QDateTime& now)
{
    Label27->setText(QStringLiteral("当前时间：") + now.time().toString(QStringLiteral("HH:mm:ss")));
    Label27->adjustSize();
}

void TForm1::showPass(const MinutePass& pass)
{
    Label26->setText(pass.label26);
    Label26->adjustSize();
    // A pass stopped by an error leaves the labels' visibility as it was.
    if (pass.error)
        return;
    Label26->setVisible(pass.inProgress);
    Label27->setVisible(pass.inProgress);
}

void TForm1::Timer2Timer()
{
    Label00->setVisible(!Label00->isVisible());
}

void TForm1::Timer3Timer()
{
    m_keepAwake->refresh();
}
