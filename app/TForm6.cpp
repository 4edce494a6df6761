/*
 * Builds the help and about dialog: a drawn logo, title and version labels, and read-only text
 * with the usage steps followed by where files are kept, which differs for an installed program.
 * The text is set once in the constructor from the folders passed in. showEvent centres the dialog
 * only on its first showing and scrolls the text back to the top on every showing.
 */
#include "app/TForm6.h"

#include "platform/ProgramFolders.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace {

QFont boldFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QLabel* label(const QString& name, const QString& text, const QFont& font, const QPoint& at, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setFont(font);
    // Sized to its text before moving, so the caller fixes only the top-left corner.
    result->adjustSize();
    result->move(at);
    return result;
}

// The program's logo: a golden bell sounding over a navy square. Drawn at twice its shown size for sharp
// scaling.
QPixmap logo()
{
    // 162 pixels square, shown in the 81-pixel Image1 with scaled contents, which halves it.
    const int size = 162;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // A top-to-bottom gradient filling a square with 26-pixel rounded corners.
    QLinearGradient background(0, 0, 0, size);
    background.setColorAt(0, QColor(0x1b, 0x3a, 0x8c));
    background.setColorAt(1, QColor(0x00, 0x00, 0x37));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, size, size), 26, 26);

    // The outline is symmetric about x = 81: each right-hand x mirrors a left-hand one (112 and
    // 50, 128 and 34).
    QPainterPath bell;
    bell.moveTo(81, 30);
    bell.cubicTo(104, 30, 112, 50, 112, 74);
    bell.cubicTo(112, 96, 118, 108, 128, 116);
    bell.lineTo(34, 116);
    bell.cubicTo(44, 108, 50, 96, 50, 74);
    bell.cubicTo(50, 50, 58, 30, 81, 30);
    QLinearGradient gold(50, 0, 112, 0);
    gold.setColorAt(0, QColor(0xff, 0xe0, 0x7a));
    gold.setColorAt(1, QColor(0xe0, 0x9a, 0x10));
    painter.setBrush(gold);
    painter.drawPath(bell);
    // Knob above the crown and clapper below the rim. The pale strip drawn next lies over the rim
    // at y = 112 to 117.
    painter.drawEllipse(QPointF(81, 27), 8, 8);
    painter.drawEllipse(QPointF(81, 124), 11, 11);
    painter.setBrush(QColor(0xfd, 0xf3, 0xd0));
    painter.drawRect(QRectF(34, 112, 94, 5));

    QPen wave(QColor(0xff, 0xe0, 0x7a), 6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, so -35° spanning 70° is the right side and 145°
    // spanning 70° is the left. Ring 0's box is 116 × 84 from (23, 32) and ring 1's is 144 × 112
    // from (9, 18), both centred on (81, 74), so the waves are concentric around the bell's body.
    for (int ring = 0; ring < 2; ++ring) {
        const QRectF box(81 - 58 - ring * 14, 74 - 42 - ring * 14, 116 + ring * 28, 84 + ring * 28);
        painter.drawArc(box, -35 * 16, 70 * 16);
        painter.drawArc(box, 145 * 16, 70 * 16);
    }
    return pixmap;
}

} // namespace

TForm6::TForm6(const ProgramFolders& folders, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("岚钟考试自动广播系统"));
    setFixedSize(594, 653);
    // Drops the title-bar help button that dialogs can get by default.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 16, 81, 81);
    Image1->setScaledContents(true);
    Image1->setPixmap(logo());

    Label1 = label(
        QStringLiteral("Label1"), QStringLiteral("岚钟考试自动广播系统"), boldFont(33), { 112, 32 }, this);
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label1->setPalette(navy);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("版本：2.7"), boldFont(19), { 305, 88 }, this);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("2022.06"), boldFont(19), { 457, 88 }, this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(24, 156, 549, 455);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(boldFont(16));
    QPalette text = Memo1->palette();
    // Base takes the dialog's Window colour, so the frameless text lies straight on the dialog's
    // background.
    text.setColor(QPalette::Base, text.color(QPalette::Window));
    text.setColor(QPalette::Text, QColor(0x00, 0x00, 0x37));
    Memo1->setPalette(text);
    Memo1->setPlainText((usageLines() + QStringList { QString() } + folderLines(folders)).join(u'\n'));

    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(499, 620, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
}

QStringList TForm6::usageLines()
{
    return {
        QStringLiteral("                                  使用说明"),
        QString(),
        QStringLiteral("     本软件专为各类学校考试时自动播放考试指令而设计，可代替原来由人"),
        QStringLiteral("工喊广播。"),
        QStringLiteral("     使用本软件只需几步："),
        QStringLiteral("    1、将电脑的音频输出口和功放机声音入相连接。"),
        QStringLiteral("    2、启动本软件，设置各堂考试的开考时间和考试时长。"),
        QStringLiteral("    3、点击启动按钮。"),
        QStringLiteral("技巧："),
        QStringLiteral("    1、可将考试科目设置导出为文件，下次导入即可。"),
        QStringLiteral("    2、任何时候都可以点选考试语音，选择语音类别。"),
        QStringLiteral("    3、如不同年级考试科目时间不同，本软件可以多开（启动多个本软件"),
        QStringLiteral("），分别选择不同语音。"),
        QStringLiteral("    4、任可时候都可以点设置，对语音播放项目和时间进行设置，设置后"),
        QStringLiteral("马上生效。"),
        QStringLiteral("    5、软件预设有中考高考、单元测验、期中期末、自定义等多种广播模"),
        QStringLiteral("式，所有模式都可以由用户修改。"),
        QStringLiteral("    6、自定义语音支持用户录音。"),
        QStringLiteral("    7、支持文本转语音，用户根据需要可输入文本，软件播放文本内容语"),
        QStringLiteral("音。"),
        QStringLiteral("    8、可根所需要选择是否启用“三铃四哨”，如果勾择“三铃四哨“，"),
        QStringLiteral("播放语音前会先播放铃声或哨声。"),
    };
}

QStringList TForm6::folderLines(const ProgramFolders& folders)
{
    // Not installed: one folder holds everything. Installed: user files are in writeDir and the
    // bundled voices and bells in programDir, and the text says same-named user recordings play
    // first.
    if (!folders.isInstalled()) {
        return {
            QStringLiteral("文件位置："),
            QStringLiteral("    设置、科目、考试须知和录音保存在本软件所在的文件夹："),
            QStringLiteral("    ") + QDir::toNativeSeparators(folders.writeDir()),
        };
    }
    return {
        QStringLiteral("文件位置："),
        QStringLiteral("    设置、科目、考试须知和录音保存在用户文件夹："),
        QStringLiteral("    ") + QDir::toNativeSeparators(folders.writeDir()),
        QStringLiteral("    自带的语音和铃声在本软件所在的文件夹："),
        QStringLiteral("    ") + QDir::toNativeSeparators(folders.programDir()),
        QStringLiteral("    用户文件夹中的同名录音优先播放。"),
    };
}

void TForm6::Button1Click()
{
    // Hides the dialog and ends its exec(). The object lives on for the next showing.
    close();
}

void TForm6::showEvent(QShowEvent* event)
{
    // Centred on the desktop when first shown; later showings keep wherever the user moved it. The text is
    // shown from its top each time.
    if (!m_placed) {
        m_placed = true;
        // Subtracting rect().center() puts the dialog's middle on the centre of the primary
        // screen's virtual desktop. With no primary screen the dialog stays where the system
        // placed it.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->virtualGeometry().center() - rect().center());
    }
    Memo1->verticalScrollBar()->setValue(0);
    QDialog::showEvent(event);
}
