/*
 * A modal settings dialog that builds its controls in code, loads one exam mode's profile from the
 * settings file into them, and writes them back through SettingsFile::saveWindow. The check boxes,
 * minutes box 4, the school name and the voice list write into the run's shared fields as soon as
 * they change, so the main window follows them before any save. Nine players, the eight row
 * players and the instructions player, share one status label, a one-second timer and the
 * frecording/nmediaplayer pair, which marks the player that was last clicked and whether it
 * records. The profile is loaded on the first show, on a change of mode and after a voice change.
 * Closing stops the timer, closes the instructions player and emits instructionsReleased once.
 */
#include "settings/TForm3.h"

#include "engine/AnnouncementQueue.h"
#include "engine/Catalogue.h"
#include "engine/ExamRun.h"
#include "engine/Fields.h"
#include "platform/MessageService.h"
#include "platform/ProgramError.h"
#include "platform/ProgramFolders.h"
#include "platform/SpeechEngine.h"
#include "platform/WheelNeedsFocus.h"
#include "settings/VoiceRecording.h"
#include "timetable/SlotRules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// setFixedSize uses this size, and the group, panel and mode bar widths are derived from
// ClientWidth.
constexpr int ClientWidth = 852;
constexpr int ClientHeight = 596;
// Row n, counted from 0, sits at RowTop + n * RowHeight in the group; for example, the fourth row
// is at 44 + 3 * 36 = 152.
constexpr int RowTop = 44;
constexpr int RowHeight = 36;
// The x of every row player; the TTS panel starts 10 pixels to its left so that it covers the
// players.
constexpr int PlayerLeft = 500;
constexpr int PlayerWidth = 80;
// The minutes box sits on the run of blanks after this prefix of its check box's caption.
const QString captionPrefix = QStringLiteral("正式开考前");

// The captions hold this run of fourteen spaces, and buildRows measures it again to size the
// minutes box, so both must use the same run.
QString minutesBlank()
{
    return QString(14, QLatin1Char(' '));
}

// Names the widget and returns it with its own type, so that creation and naming fit in one
// expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* label(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

// The Window colour of the palette is painted only because autoFillBackground is switched on.
void fill(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// One Announcement row of the silver group, top to bottom in schedule order.
struct TForm3::Row
{
    // Pointers to members let one table create every row; buildRows stores each new widget through
    // them.
    QCheckBox* TForm3::*check;
    const char* checkName;
    QString
        caption; // empty for the rows of Announcements 4 and 6, whose box only shows that they always sound
    QString label;
    // Null for the two rows without a minutes box; minutesName and minutesText are null there too,
    // and buildRows skips the box.
    QComboBox* TForm3::*minutes;
    const char* minutesName;
    const char* minutesText;
    PlayerWidget* TForm3::*player;
    const char* playerName;
    // The Announcement number of the row, not its position: the third row has tag 8 and the sixth
    // row has tag 7. fields.file, playerOfTag and the recording target are chosen by it.
    int tag;
    QLineEdit* TForm3::*edit;
    const char* editName;
    QToolButton* TForm3::*speed;
    const char* speedName;
};

TForm3::TForm3(ExamRun& run, MessageService& messages, QWidget* parent)
    : QDialog(parent)
    , inifile(SettingsFile::path(run.folders().writeDir()))
    , m_run(run)
    , m_messages(messages)
{
    // The dialog deletes itself once it is closed, so no caller may keep its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The title bar has no close button, and reject does nothing, so the window closes only
    // through close().
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("设置"));
    setObjectName(QStringLiteral("Form3"));
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);
    fill(this, QColor(0xF0, 0xF0, 0xF0));

    // The lines below use Panel1, the test buttons and ComboBox00, so the controls must exist
    // first.
    buildControls();

    // FormCreate
    frecording = false;
    showTtsPanel(m_run.fields().ftts);
    SpeechEngine* speech = m_run.speech();
    // Without an available speech engine, every test button is disabled and the seventh voice
    // entry is removed. The signal blocker keeps the removal from running ComboBox00Change, and
    // the count check means an entry is removed only while all seven are present.
    if (!speech || !speech->isAvailable()) {
        for (QToolButton* b : { SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
                 SpeedButton6, SpeedButton7, SpeedButton8 })
            b->setEnabled(false);
        const QSignalBlocker blocker(ComboBox00);
        if (ComboBox00->count() == 7)
            ComboBox00->removeItem(6);
    }
}

TForm3::~TForm3() = default;

void TForm3::buildControls()
{
    auto* heading = label(QStringLiteral("设置"), this, QRect(0, 4, ClientWidth, 32));
    heading->setAlignment(Qt::AlignCenter);
    QFont headingFont = heading->font();
    headingFont.setPointSize(16);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto* group = named(new QFrame(this), "GroupBox1");
    group->setGeometry(8, 40, ClientWidth - 16, 392);
    group->setFrameShape(QFrame::StyledPanel);
    fill(group, QColor(0xC0, 0xC0, 0xC0));

    label(QStringLiteral("语音类型"), group, QRect(10, 10, 60, 24));
    ComboBox00 = named(new QComboBox(group), "ComboBox00");
    ComboBox00->setGeometry(72, 10, 150, 24);
    WheelNeedsFocus::guard(ComboBox00);
    // The entries follow the catalogue order, which ComboBox00Change relies on when it maps an
    // index to Catalogue::voiceSets().
    for (const auto& set : Catalogue::voiceSets())
        ComboBox00->addItem(set.caption);
    // This is set before the connect, so the starting selection does not reach the run.
    ComboBox00->setCurrentText(QStringLiteral("男声普通话"));
    connect(ComboBox00, &QComboBox::currentIndexChanged, this, &TForm3::ComboBox00Change);

    label(QStringLiteral("考试须知 "), group, QRect(250, 10, 70, 24));
    MediaPlayer9 = named(new PlayerWidget(VoiceRecording::InstructionsTag, group), "MediaPlayer9");
    MediaPlayer9->setGeometry(320, 8, PlayerWidth, 28);

    buildRows(group);

    // 44 + 8 * 36 + 8 = 340, the line just under the eighth row.
    const int below = RowTop + 8 * RowHeight + 8;
    CheckBox8 = named(new QCheckBox(QStringLiteral("语音前播放铃声或哨声"), group), "CheckBox8");
    CheckBox8->setGeometry(10, below, 260, 24);
    connect(CheckBox8, &QCheckBox::toggled, this, &TForm3::CheckBox8Click);
    label(QStringLiteral("学校名称："), group, QRect(300, below, 80, 24));
    // This text is set before its connect, and init later replaces it with the school name read
    // from the file.
    Edit1 = named(new QLineEdit(QStringLiteral("雁汀二中"), group), "Edit1");
    Edit1->setGeometry(380, below, 240, 24);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::Edit1Change);

    // The status label starts shown and empty at the right edge of the header line.
    Label8 = named(new QLabel(group), "Label8");
    // The group is 836 wide, so the label starts at x 646; showStatus later moves it beside a
    // player.
    Label8->setGeometry(group->width() - 190, 2, 180, 40);
    Label8->raise();

    GroupBox2 = named(new QGroupBox(this), "GroupBox2");
    GroupBox2->setGeometry(8, 438, ClientWidth - 16, 56);
    fill(GroupBox2, QColor(0x87, 0xCE, 0xEB));
    // The array order sets the placement from left to right, mode 2 at x 24, then 1, 3 and 4 at
    // steps of 200. modeNames is indexed by mode number, so its entry 0 is never used.
    const std::pair<QRadioButton * TForm3::*, int> modes[] = { { &TForm3::RadioButton2, 2 },
        { &TForm3::RadioButton1, 1 }, { &TForm3::RadioButton3, 3 }, { &TForm3::RadioButton4, 4 } };
    const QString modeNames[] = { {}, QStringLiteral("中考、高考模式"), QStringLiteral("期中、期末模式"),
        QStringLiteral("单元测验模式"), QStringLiteral("自定义模式") };
    int x = 24;
    for (const auto& [member, mode] : modes) {
        auto* button = new QRadioButton(modeNames[mode], GroupBox2);
        button->setObjectName(QStringLiteral("RadioButton%1").arg(mode));
        button->setGeometry(x, 16, 180, 28);
        this->*member = button;
        x += 200;
    }
    // This is checked before the toggled connects, so no RadioButtonClick runs; mode 2 is also
    // tickedMode's fallback.
    RadioButton2->setChecked(true);
    for (const auto& [member, mode] : modes) {
        // Radio buttons in one parent exclude each other, so a click emits toggled(false) on the
        // old button and toggled(true) on the new one, and only the ticked one runs
        // RadioButtonClick.
        connect(this->*member, &QRadioButton::toggled, this, [this, mode = mode](bool ticked) {
            if (ticked)
                RadioButtonClick(mode);
        });
    }

    label(QStringLiteral("说明：考试须知、自定义语音可重新录音，点击录音按钮后开始录音"), this,
        QRect(12, 502, 600, 22));
    label(QStringLiteral("录制完成后点击停止按钮，原有声音将被删除。"), this, QRect(12, 526, 600, 22));
    Button11 = named(new QPushButton(QStringLiteral("保存"), this), "Button11");
    Button11->setGeometry(640, 540, 90, 40);
    connect(Button11, &QPushButton::clicked, this, &TForm3::Button11Click);
    Button5 = named(new QPushButton(QStringLiteral("确定"), this), "Button5");
    Button5->setGeometry(745, 540, 90, 40);
    connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    // Return in a box saves nothing: neither button is the window's default.
    Button11->setAutoDefault(false);
    Button5->setAutoDefault(false);

    Timer1 = named(new QTimer(this), "Timer1");
    // While a play or recording is under way, the status text is refreshed once a second.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);

    // players() includes MediaPlayer9, so the instructions player gets the same handlers; each
    // lambda passes its own player.
    for (PlayerWidget* player : players()) {
        player->setToolTip(QStringLiteral("播放/停止/录音"));
        connect(player, &PlayerWidget::clicked, this,
            [this, player](PlayerWidget::Button button) { MediaPlayer1Click(player, button); });
        connect(player, &PlayerWidget::notify, this, [this, player] { MediaPlayer9Notify(player); });
        connect(&player->player(), &MediaPlayer::recordingFailed, this,
            [this, player](const QString& reason) { recordingFailed(player, reason); });
    }
}

void TForm3::buildRows(QWidget* group)
{
    const QString blank = minutesBlank();
    // Array order is the schedule order and fixes the vertical placement. The member names and
    // tags do not follow it: the third row is CheckBox08, ComboBox8 and MediaPlayer3 with tag 8.
    const Row rows[] = {
        { &TForm3::CheckBox1, "CheckBox1",
            captionPrefix + blank + QStringLiteral("分钟,  播放请监考老师到考务办公室领取试卷” "), {},
            &TForm3::ComboBox1, "ComboBox1", "10", &TForm3::MediaPlayer1, "MediaPlayer1", 1, &TForm3::Edit01,
            "Edit01", &TForm3::SpeedButton1, "SpeedButton1" },
        { &TForm3::CheckBox2, "CheckBox2",
            captionPrefix + blank + QStringLiteral("分钟，播放请监考老师组织考生进入考室 "), {},
            &TForm3::ComboBox2, "ComboBox2", "5", &TForm3::MediaPlayer2, "MediaPlayer2", 2, &TForm3::Edit02,
            "Edit02", &TForm3::SpeedButton2, "SpeedButton2" },
        { &TForm3::CheckBox08, "CheckBox08",
            captionPrefix + blank + QStringLiteral("分钟，播放请监考老师当众拆封试卷 "), {},
            &TForm3::ComboBox8, "ComboBox8", "4", &TForm3::MediaPlayer3, "MediaPlayer3", 8, &TForm3::Edit08,
            "Edit08", &TForm3::SpeedButton3, "SpeedButton3" },
        { &TForm3::CheckBox3, "CheckBox3",
            captionPrefix + blank + QStringLiteral("分钟，播放请监考老师分发试卷 "), {}, &TForm3::ComboBox3,
            "ComboBox3", "3", &TForm3::MediaPlayer5, "MediaPlayer5", 3, &TForm3::Edit03, "Edit03",
            &TForm3::SpeedButton4, "SpeedButton4" },
        { &TForm3::CheckBox7, "CheckBox7", {}, QStringLiteral("播放考试开始，考生开始作答"), nullptr, nullptr,
            nullptr, &TForm3::MediaPlayer4, "MediaPlayer4", 4, &TForm3::Edit04, "Edit04",
            &TForm3::SpeedButton5, "SpeedButton5" },
        { &TForm3::CheckBox4, "CheckBox4",
            QStringLiteral("正式开考后") + blank + QStringLiteral("分钟，播放迟到考生不得入场"), {},
            &TForm3::ComboBox4, "ComboBox4", "15", &TForm3::MediaPlayer6, "MediaPlayer6", 7, &TForm3::edit07,
            "edit07", &TForm3::SpeedButton6, "SpeedButton6" },
        { &TForm3::CheckBox5, "CheckBox5",
            QStringLiteral("考试结束前") + blank + QStringLiteral("分钟，播放本堂考试还剩最后十五分钟 "), {},
            &TForm3::ComboBox5, "ComboBox5", "15", &TForm3::MediaPlayer7, "MediaPlayer7", 5, &TForm3::Edit05,
            "Edit05", &TForm3::SpeedButton7, "SpeedButton7" },
        { &TForm3::CheckBox6, "CheckBox6", {}, QStringLiteral("播放考试时间到，            播放考生停止作答"),
            nullptr, nullptr, nullptr, &TForm3::MediaPlayer8, "MediaPlayer8", 6, &TForm3::Edit06, "Edit06",
            &TForm3::SpeedButton8, "SpeedButton8" },
    };

    // The TTS panel covers the right part of the rows, the row players included.
    Panel1 = named(new QFrame(group), "Panel1");
    // x 490, y 40, width 836 - 500 + 4 = 340, and height 8 * 36 + 4 = 292, so the panel spans all
    // eight rows and their players.
    Panel1->setGeometry(PlayerLeft - 10, RowTop - 4, group->width() - PlayerLeft + 4, 8 * RowHeight + 4);
    Panel1->setFrameShape(QFrame::Panel);
    fill(Panel1, QColor(0xC0, 0xC0, 0xC0));

    int top = RowTop;
    for (const Row& row : rows) {
        // Every box starts ticked; the design states below and init override this.
        auto* check = named(new QCheckBox(row.caption, group), row.checkName);
        check->setGeometry(10, top, 480, 28);
        check->setChecked(true);
        this->*row.check = check;
        // A labelled row keeps only a disabled 24-pixel indicator, and its text becomes a separate
        // label, so the row cannot be switched off.
        if (!row.label.isEmpty()) {
            check->setEnabled(false);
            check->resize(24, 28);
            label(row.label, group, QRect(34, top, 440, 28));
        }
        if (row.minutes) {
            auto* minutes = named(new QComboBox(group), row.minutesName);
            minutes->setEditable(true);
            // Return adds nothing to the list: the box holds what was typed.
            minutes->setInsertPolicy(QComboBox::NoInsert);
            WheelNeedsFocus::guard(minutes);
            // The list offers 1 to 20, but the box is editable, so any text can reach save, which
            // converts it strictly.
            for (int n = 1; n <= 20; ++n)
                minutes->addItem(QString::number(n));
            minutes->setCurrentText(QLatin1String(row.minutesText));
            // textLeft is where the caption text begins; adding the width of the prefix puts the
            // box over the blanks that follow it. The width is that of the blank run less 2, and
            // at least 40.
            const int textLeft = check->x() + style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check)
                + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
            const QFontMetrics metrics = check->fontMetrics();
            minutes->setGeometry(textLeft + metrics.horizontalAdvance(captionPrefix) + 1, top + 2,
                std::max(40, metrics.horizontalAdvance(minutesBlank()) - 2), 24);
            this->*row.minutes = minutes;
        }
        auto* player = named(new PlayerWidget(row.tag, group), row.playerName);
        player->setGeometry(PlayerLeft, top, PlayerWidth, 28);
        this->*row.player = player;

        // This converts group coordinates into Panel1 coordinates; for the first row, 44 - 40 = 4.
        const int panelTop = top - Panel1->y();
        auto* edit = named(new QLineEdit(Panel1), row.editName);
        edit->setGeometry(8, panelTop + 2, Panel1->width() - 90, 24);
        this->*row.edit = edit;
        auto* speed = named(new QToolButton(Panel1), row.speedName);
        speed->setText(QStringLiteral("测试"));
        speed->setGeometry(Panel1->width() - 74, panelTop + 2, 64, 24);
        // Each test button captures its own row's edit and speaks that row's text.
        connect(speed, &QToolButton::clicked, this, [this, edit] { SpeedButtonClick(edit); });
        this->*row.speed = speed;
        top += RowHeight;
    }
    // The players were created after the panel and would paint over it, so the panel is raised
    // above them.
    Panel1->raise();

    // The design states that the window starts from, before its first profile load.
    CheckBox08->setChecked(false);
    CheckBox4->setChecked(false);
    ComboBox5->setEnabled(false);

    // These are connected after the design states, so those states write nothing into the fields.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm3::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm3::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm3::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm3::CheckBox4Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm3::CheckBox5Click);
    connect(CheckBox08, &QCheckBox::toggled, this, &TForm3::CheckBox08Click);
    // Only the user's typing or choosing changes n4; the program's setting of the text runs nothing.
    connect(ComboBox4->lineEdit(), &QLineEdit::textEdited, this, &TForm3::combobox4Change);
    connect(ComboBox4, &QComboBox::activated, this, &TForm3::combobox4Change);
}

// The eight row players come first and MediaPlayer9 last; callers that skip the instructions
// player compare by pointer.
QList<PlayerWidget*> TForm3::players() const
{
    return { MediaPlayer1, MediaPlayer2, MediaPlayer3, MediaPlayer4, MediaPlayer5, MediaPlayer6, MediaPlayer7,
        MediaPlayer8, MediaPlayer9 };
}

// Returns nullptr when no player has the tag; Timer1Timer then does nothing.
PlayerWidget* TForm3::playerOfTag(int tag) const
{
    for (PlayerWidget* player : players()) {
        if (player->tag() == tag)
            return player;
    }
    return nullptr;
}

// Returns nullptr for any mode outside 1 to 4, which FormShow checks for.
QRadioButton* TForm3::modeButton(int mode) const
{
    switch (mode) {
    case 1:
        return RadioButton1;
    case 2:
        return RadioButton2;
    case 3:
        return RadioButton3;
    case 4:
        return RadioButton4;
    default:
        return nullptr;
    }
}

// Returns the first ticked mode from 1 to 4, or 2 when none is ticked.
int TForm3::tickedMode() const
{
    for (int mode = 1; mode <= 4; ++mode) {
        if (modeButton(mode)->isChecked())
            return mode;
    }
    return 2;
}

// The panel and the row players are never shown together; the instructions player stays visible
// either way.
void TForm3::showTtsPanel(bool shown)
{
    Panel1->setVisible(shown);
    for (PlayerWidget* player : players()) {
        if (player != MediaPlayer9)
            player->setVisible(!shown);
    }
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore. Only the first show the
    // program asks for loads the profile, and m_shown keeps it to one load.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void TForm3::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Escape and every other reject path leave the dialog open.
void TForm3::reject() { }

void TForm3::FormShow()
{
    // The stored mode equals fields.exammode, so the toggled handler's RadioButtonClick returns at
    // once and the profile is loaded only once, by the init below.
    if (QRadioButton* button = modeButton(m_run.fields().exammode))
        button->setChecked(true);
    init();
}

void TForm3::FormClose()
{
    // Repeated close events release the player and emit instructionsReleased only once.
    if (m_closed)
        return;
    m_closed = true;
    Timer1->stop();
    MediaPlayer9->player().close();
    // This is emitted after the close, so a receiver can reopen the instructions file that is now
    // free.
    emit instructionsReleased();
}

void TForm3::init()
{
    BroadcastFields& fields = m_run.fields();
    // saveWindow receives this section name and updates it to the profile it writes.
    sectionname = SettingsFile::profileSection(fields.exammode);
    const SettingsFile::Profile profile = SettingsFile::readProfile(inifile, fields.exammode);

    ComboBox1->setCurrentText(QString::number(profile.n1));
    ComboBox2->setCurrentText(QString::number(profile.n2));
    ComboBox3->setCurrentText(QString::number(profile.n3));
    // This does not run combobox4Change, which listens only to typing and to activation.
    ComboBox4->setCurrentText(QString::number(profile.n4));
    ComboBox5->setCurrentText(QString::number(profile.n5));
    ComboBox8->setCurrentText(QString::number(profile.n8));

    // A box that changes state runs its handler and so reaches the main window; one that does not, does not.
    CheckBox1->setChecked(profile.f1);
    CheckBox2->setChecked(profile.f2);
    CheckBox3->setChecked(profile.f3);
    CheckBox4->setChecked(profile.f4);
    CheckBox5->setChecked(profile.f5);
    CheckBox08->setChecked(profile.f8);
    CheckBox8->setChecked(profile.fringing);

    // setText emits textChanged when the text differs, so Edit1Change also copies the name into
    // the fields.
    Edit1->setText(SettingsFile::readSchoolName(inifile));

    // The voice list follows nsound with its signals blocked, since ComboBox00Change would call
    // FormShow and load the profile again. If the caption is not in the list, the selection stays
    // as it was.
    const int index = ComboBox00->findText(Catalogue::captionOfCode(fields.nsound));
    if (index >= 0) {
        const QSignalBlocker blocker(ComboBox00);
        ComboBox00->setCurrentIndex(index);
    }

    // The players are reopened for the voice and the mode that are now selected.
    setupPlayers();

    // The order follows the str numbers, so edit07, whose row is the sixth on screen, takes the
    // seventh text.
    QLineEdit* const edits[8] = { Edit01, Edit02, Edit03, Edit04, Edit05, Edit06, edit07, Edit08 };
    for (int n = 1; n <= 8; ++n)
        edits[n - 1]->setText(profile.texts[n - 1]);
}

// The minutes and switches are gathered in the order WindowValues documents. A ProgramError shows
// its message, and a refused write is told apart from the other failures.
TForm3::SaveOutcome TForm3::save()
{
    SettingsFile::WindowValues values;
    values.mode = tickedMode();
    values.minutes = { ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(),
        ComboBox4->currentText(), ComboBox5->currentText(), ComboBox8->currentText() };
    values.switches = { CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked(),
        CheckBox4->isChecked(), CheckBox5->isChecked(), CheckBox08->isChecked(), CheckBox8->isChecked() };
    values.voiceCaption = ComboBox00->currentText();
    values.schoolName = Edit1->text();
    values.texts = { Edit01->text(), Edit02->text(), Edit03->text(), Edit04->text(), Edit05->text(),
        Edit06->text(), edit07->text(), Edit08->text() };
    try {
        if (SettingsFile::saveWindow(inifile, m_run, values, sectionname)
            == SettingsFile::SaveResult::NoSchoolName) {
            m_messages.inform(QStringLiteral("请输入学校名称！"));
            return SaveOutcome::NoSchoolName;
        }
        return SaveOutcome::Saved;
    } catch (const ProgramError& e) {
        m_messages.error(e.message());
        return e.isWriteRefusal() ? SaveOutcome::Unwritable : SaveOutcome::Failed;
    }
}

// Each box handler writes its state into the shared field at once; the file changes only on save.
void TForm3::CheckBox1Click()
{
    m_run.fields().f1 = CheckBox1->isChecked();
}
void TForm3::CheckBox2Click()
{
    m_run.fields().f2 = CheckBox2->isChecked();
}
void TForm3::CheckBox3Click()
{
    m_run.fields().f3 = CheckBox3->isChecked();
}
void TForm3::CheckBox4Click()
{
    m_run.fields().f4 = CheckBox4->isChecked();
}
void TForm3::CheckBox5Click()
{
    m_run.fields().f5 = CheckBox5->isChecked();
}
void TForm3::CheckBox8Click()
{
    m_run.fields().fringing = CheckBox8->isChecked();
}

void TForm3::CheckBox08Click()
{
    m_run.fields().f8 = CheckBox08->isChecked();
    // The minutes box of Announcement 8 is enabled only while its announcement is switched on.
    ComboBox8->setEnabled(CheckBox08->isChecked());
}

void TForm3::combobox4Change()
{
    try {
        // If the conversion throws, its message is shown and n4 keeps its previous value.
        m_run.fields().n4 = SlotRules::toInteger(ComboBox4->currentText());
    } catch (const ProgramError& e) {
        m_messages.error(e.message());
    }
}

void TForm3::Edit1Change()
{
    m_run.fields().schoolname = Edit1->text();
}

void TForm3::ComboBox00Change()
{
    // The position is -1 when nothing is selected; no voice is selected then, but the TTS panel
    // still follows the comparison.
    const int position = ComboBox00->currentIndex();
    if (position >= 0)
        m_run.selectVoice(Catalogue::voiceSets()[position].code);
    const bool tts = position == Catalogue::positionOfCode(Catalogue::TtsCode);
    showTtsPanel(tts);
    m_run.fields().ftts = tts;
    // The label shows nsound as the run has just set it.
    Label8->setText(QString::number(m_run.fields().nsound));
    // This reloads the profile and reopens the players for the new voice.
    FormShow();
}

void TForm3::RadioButtonClick(int mode)
{
    BroadcastFields& fields = m_run.fields();
    // Ticking the mode already in force does nothing. Otherwise exammode changes in the fields at
    // once, before any save, and the controls reload from that mode's profile.
    if (fields.exammode == mode)
        return;
    fields.exammode = mode;
    init();
}

void TForm3::SpeedButtonClick(QLineEdit* text)
{
    // Through the one queue, so that a test never overlaps an Announcement.
    m_run.queue().enqueue({ SoundStep::speech(text->text()) });
}

void TForm3::setupPlayers()
{
    // A recording under way is finished before the players are reopened.
    stopOthers(nullptr);

    const BroadcastFields& fields = m_run.fields();
    const ProgramFolders& folders = m_run.folders();
    // A voice with a custom family gets record buttons and may fall back to its template.
    const bool custom = !Catalogue::customFamily(fields.nsound).isNull();
    // Opens the first candidate that is a file and opens without error; if none does, the player
    // is closed.
    const auto openFirst = [](PlayerWidget* player, const QStringList& paths) {
        for (const QString& path : paths) {
            if (QFileInfo(path).isFile() && player->player().open(path))
                return;
        }
        player->player().close();
    };
    for (PlayerWidget* player : players()) {
        if (player == MediaPlayer9)
            continue;
        player->setRecordVisible(custom);
        // A custom voice not yet recorded offers its template, so that it can be recorded at all; a row never
        // offers the file of a voice set that is no longer selected.
        QStringList candidates { folders.find(fields.file(player->tag())) };
        if (custom)
            candidates << folders.find(Catalogue::templateOf(fields.nsound));
        openFirst(player, candidates);
    }
    MediaPlayer9->setRecordVisible(true);
    openFirst(MediaPlayer9,
        { folders.find(VoiceRecording::instructionsFile()),
            folders.find(VoiceRecording::instructionsTemplate()) });
}

// nmediaplayer keeps the tag of the player last clicked; the timer, notify and failure handlers
// act only for it.
void TForm3::MediaPlayer1Click(PlayerWidget* player, PlayerWidget::Button button)
{
    nmediaplayer = player->tag();
    switch (button) {
    case PlayerWidget::Button::Record:
        // Any other recording is saved before this one starts.
        stopOthers(player);
        startRecording(player);
        break;
    case PlayerWidget::Button::Stop:
        stopClicked(player);
        break;
    case PlayerWidget::Button::Play:
        stopOthers(player);
        // Play only shows the status and starts the timer; frecording stays as it is.
        showStatus(player, QStringLiteral("正在播放中..."));
        Timer1->start();
        break;
    }
}

void TForm3::startRecording(PlayerWidget* player)
{
    const int nsound = m_run.fields().nsound;
    const QString target = VoiceRecording::targetOf(player->tag(), nsound);
    // An empty target means this tag cannot be recorded with this voice, and the click does
    // nothing.
    if (target.isEmpty())
        return;
    const ProgramFolders& folders = m_run.folders();
    QString error;
    // Recording starts from the template found in the folders into the target's writable path; on
    // failure the error text is shown and nothing else changes.
    if (!VoiceRecording::start(player->player(),
            folders.find(VoiceRecording::templateOf(player->tag(), nsound)), folders.writePath(target),
            &error)) {
        m_messages.inform(error);
        return;
    }
    Timer1->start();
    showStatus(player, QStringLiteral("正在录音中..."));
    frecording = true;
}

// The input did not start: nothing was recorded and the target is as it was, so there is nothing to save.
void TForm3::recordingFailed(PlayerWidget* player, const QString& reason)
{
    // Only the recording of the player last clicked clears the status; a failure message is shown
    // in every case.
    if (frecording && player->tag() == nmediaplayer) {
        frecording = false;
        Label8->hide();
        Timer1->stop();
    }
    m_messages.inform(reason + QStringLiteral("。原有的声音文件没有改变。"));
}

void TForm3::stopClicked(PlayerWidget* player)
{
    Label8->hide();
    Timer1->stop();
    // A stop during playback only hides the status; only a recording under way is saved.
    if (frecording) {
        frecording = false;
        saveRecording(player);
    }
}

void TForm3::saveRecording(PlayerWidget* player)
{
    QString error;
    // A failed save is shown as an error, and the window carries on.
    if (!player->player().save(&error))
        m_messages.error(error);
}

// One player at a time: any other that plays is stopped, any other that records is stopped and saved.
void TForm3::stopOthers(PlayerWidget* player)
{
    for (PlayerWidget* other : players()) {
        if (other == player)
            continue;
        switch (other->player().mode()) {
        case MediaPlayer::Mode::Recording:
            // frecording is cleared here, so a later Stop on that player does not save it a second
            // time.
            frecording = false;
            saveRecording(other);
            break;
        case MediaPlayer::Mode::Playing:
            other->player().stop();
            break;
        default:
            break;
        }
    }
}

void TForm3::showStatus(PlayerWidget* player, const QString& text)
{
    // The status is placed 10 pixels to the right of the player, on its top line.
    Label8->move(player->x() + player->width() + 10, player->y());
    Label8->setText(text);
    Label8->show();
    Label8->raise();
}

void TForm3::MediaPlayer9Notify(PlayerWidget* player)
{
    // Only the notify that reports Stopped, the end of a play or a recording, is handled.
    if (player->player().mode() != MediaPlayer::Mode::Stopped)
        return;
    player->player().stop();
    Label8->hide();
    // The input ended the recording by itself: keep what was recorded.
    if (frecording && player->tag() == nmediaplayer) {
        frecording = false;
        saveRecording(player);
    }
}

void TForm3::Timer1Timer()
{
    if (PlayerWidget* player = playerOfTag(nmediaplayer)) {
        // The text is built from whether a recording is under way and from the position and length
        // of the player last clicked.
        Label8->setText(
            VoiceRecording::statusText(frecording, player->player().position(), player->player().length()));
    }
}

void TForm3::Button11Click()
{
    // Whatever the outcome, the window stays open; save has already shown any message.
    save();
}

void TForm3::Button5Click()
{
    // A box that is not a whole number can be mended, so the window stays; a settings file that cannot be
    // written cannot be mended from here, and without a window manager "确定" is the only way out.
    if (save() != SaveOutcome::Failed)
        close();
}
