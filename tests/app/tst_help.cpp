/*
 * Qt Test cases for the help window TForm6. They check its usage text line by line, the folder
 * lines it adds for a portable or an installed layout, its fixed labels and styling, that the text
 * box ignores typing, and how the window behaves when it is reopened. Each slot builds its own
 * window on the stack. Modal showings are driven by zero-delay single-shot timers, which act
 * inside exec() and end it with a click on the close button.
 */
#include "app/TForm6.h"
#include "platform/ProgramFolders.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A portable layout shared by every test that does not depend on where files are stored.
const ProgramFolders Portable = ProgramFolders::portable(QStringLiteral("/media/u/lanzhong"));

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void usageText_data();
    void usageText();
    void foldersInUse_data();
    void foldersInUse();
    void headingAndVersion();
    void textIsReadOnly();
    void reopenShowsSameTextAtSamePlace();
    void keepsThePlaceTheUserGaveIt();
};

void TestHelp::usageText_data()
{
    // Each row pairs an index into the shown lines with the exact text expected there. The breaks
    // inside sentences (rows 3 and 4, 12 and 13, and so on) are where the stored text wraps, so
    // they must match as written.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line 1") << 0 << QStringLiteral("                                  使用说明");
    QTest::newRow("line 2") << 1 << QString();
    QTest::newRow("line 3") << 2
                            << QStringLiteral(
                                   "     本软件专为各类学校考试时自动播放考试指令而设计，可代替原来由人");
    QTest::newRow("line 4") << 3 << QStringLiteral("工喊广播。");
    QTest::newRow("line 5") << 4 << QStringLiteral("     使用本软件只需几步：");
    QTest::newRow("line 6") << 5 << QStringLiteral("    1、将电脑的音频输出口和功放机声音入相连接。");
    QTest::newRow("line 7") << 6 << QStringLiteral("    2、启动本软件，设置各堂考试的开考时间和考试时长。");
    QTest::newRow("line 8") << 7 << QStringLiteral("    3、点击启动按钮。");
    QTest::newRow("line 9") << 8 << QStringLiteral("技巧：");
    QTest::newRow("line 10") << 9 << QStringLiteral("    1、可将考试科目设置导出为文件，下次导入即可。");
    QTest::newRow("line 11") << 10 << QStringLiteral("    2、任何时候都可以点选考试语音，选择语音类别。");
    QTest::newRow("line 12") << 11
                             << QStringLiteral(
                                    "    3、如不同年级考试科目时间不同，本软件可以多开（启动多个本软件");
    QTest::newRow("line 13") << 12 << QStringLiteral("），分别选择不同语音。");
    QTest::newRow("line 14") << 13
                             << QStringLiteral(
                                    "    4、任可时候都可以点设置，对语音播放项目和时间进行设置，设置后");
    QTest::newRow("line 15") << 14 << QStringLiteral("马上生效。");
    QTest::newRow("line 16") << 15
                             << QStringLiteral(
                                    "    5、软件预设有中考高考、单元测验、期中期末、自定义等多种广播模");
    QTest::newRow("line 17") << 16 << QStringLiteral("式，所有模式都可以由用户修改。");
    QTest::newRow("line 18") << 17 << QStringLiteral("    6、自定义语音支持用户录音。");
    QTest::newRow("line 19") << 18
                             << QStringLiteral(
                                    "    7、支持文本转语音，用户根据需要可输入文本，软件播放文本内容语");
    QTest::newRow("line 20") << 19 << QStringLiteral("音。");
    QTest::newRow("line 21") << 20
                             << QStringLiteral(
                                    "    8、可根所需要选择是否启用“三铃四哨”，如果勾择“三铃四哨“，");
    QTest::newRow("line 22") << 21 << QStringLiteral("播放语音前会先播放铃声或哨声。");
}

// Each line of the text box, leading blanks included, as the window shows it.
void TestHelp::usageText()
{
    QFETCH(int, index);
    QFETCH(QString, expected);
    TForm6 help(Portable);
    // Splitting on '\n' gives one element per stored line, with leading blanks kept, so
    // indentation is compared exactly.
    const QStringList shown = help.Memo1->toPlainText().split(u'\n');
    // Checks that the usage text has 22 lines, so the rows above cover all of it and index 21 is
    // its last line.
    QCOMPARE(TForm6::usageLines().size(), 22);
    QCOMPARE(shown.at(index), expected);
}

void TestHelp::foldersInUse_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("portable: everything beside the program") << false;
    QTest::newRow("installed: the user's data folder, then the program's") << true;
}

// After the usage text and an empty line, the window says where the user's files go.
void TestHelp::foldersInUse()
{
    QFETCH(bool, installed);
    // A writable temporary folder that serves as the user's data home and is removed when the test
    // ends.
    QTemporaryDir dataHome;
    // A program folder that does not exist cannot be written: installed.
    const ProgramFolders folders = installed
        ? ProgramFolders::decide(dataHome.filePath(QStringLiteral("missing")), dataHome.path())
        : Portable;
    // Confirms the layout decision first, so a failure further down points at the window and not
    // at ProgramFolders::decide.
    QCOMPARE(folders.isInstalled(), installed);
    TForm6 help(folders);
    const QStringList shown = help.Memo1->toPlainText().split(u'\n');
    QCOMPARE(shown.mid(0, 22), TForm6::usageLines());
    QCOMPARE(shown.at(22), QString());
    QStringList expected { QStringLiteral("文件位置：") };
    // Installed gives five folder lines: the user folder (a subfolder of the data home), the
    // program folder, and the note that recordings in the user folder win. Portable gives only
    // two.
    if (installed) {
        expected << QStringLiteral("    设置、科目、考试须知和录音保存在用户文件夹：")
                 << QStringLiteral("    ") + dataHome.filePath(QStringLiteral("lanzhong"))
                 << QStringLiteral("    自带的语音和铃声在本软件所在的文件夹：")
                 << QStringLiteral("    ") + dataHome.filePath(QStringLiteral("missing"))
                 << QStringLiteral("    用户文件夹中的同名录音优先播放。");
    } else {
        expected << QStringLiteral("    设置、科目、考试须知和录音保存在本软件所在的文件夹：")
                 << QStringLiteral("    /media/u/lanzhong");
    }
    QCOMPARE(shown.mid(23), expected);
}

void TestHelp::headingAndVersion()
{
    TForm6 help(Portable);
    QCOMPARE(help.windowTitle(), QStringLiteral("岚钟考试自动广播系统"));
    QCOMPARE(help.Label1->text(), QStringLiteral("岚钟考试自动广播系统"));
    QCOMPARE(help.Label2->text(), QStringLiteral("版本：2.7"));
    QCOMPARE(help.Label3->text(), QStringLiteral("2022.06"));
    QCOMPARE(help.Button1->text(), QStringLiteral("关闭"));
    QCOMPARE(help.Button1->objectName(), QStringLiteral("Button1"));
    // Text colour, bold weight and a 16-pixel font are all part of the expected look.
    QCOMPARE(help.Memo1->palette().color(QPalette::Text), QColor(0x00, 0x00, 0x37));
    QVERIFY(help.Memo1->font().bold());
    QCOMPARE(help.Memo1->font().pixelSize(), 16);
    // The image must have loaded a pixmap and must keep its fixed 81 by 81 size.
    QVERIFY(!help.Image1->pixmap().isNull());
    QCOMPARE(help.Image1->size(), QSize(81, 81));
}

void TestHelp::textIsReadOnly()
{
    TForm6 help(Portable);
    help.show();
    help.Memo1->setFocus();
    // Typing and Delete are sent with focus on the box; the text must stay exactly the usage
    // lines, a blank line and the folder lines, joined by '\n'.
    QTest::keyClicks(help.Memo1, QStringLiteral("abc"));
    QTest::keyClick(help.Memo1, Qt::Key_Delete);
    QCOMPARE(help.Memo1->toPlainText(),
        (TForm6::usageLines() + QStringList { QString() } + TForm6::folderLines(Portable)).join(u'\n'));
}

// The window is made once and shown modally at each press of "帮助"; closing only hides it.
void TestHelp::reopenShowsSameTextAtSamePlace()
{
    TForm6 help(Portable);
    QPoint firstPlace;
    QString firstText;
    // A zero-delay timer fires only once exec() has its event loop running, so the lambda acts on
    // the window while it is modal, and the click ends exec().
    QTimer::singleShot(0, &help, [&] {
        firstPlace = help.pos();
        firstText = help.Memo1->toPlainText();
        // Scrolling to the bottom the first time lets the second showing prove the scroll position
        // is reset and not kept.
        help.Memo1->verticalScrollBar()->setValue(help.Memo1->verticalScrollBar()->maximum());
        QTest::mouseClick(help.Button1, Qt::LeftButton);
    });
    help.exec();
    // Closing only hides the object, so the same instance can be shown again below.
    QVERIFY(help.isHidden());

    QPoint secondPlace;
    QString secondText;
    int scroll = -1;
    QTimer::singleShot(0, &help, [&] {
        secondPlace = help.pos();
        secondText = help.Memo1->toPlainText();
        scroll = help.Memo1->verticalScrollBar()->value();
        // click() and the simulated mouse click above both end the modal showing.
        help.Button1->click();
    });
    help.exec();

    QVERIFY(firstText.startsWith(TForm6::usageLines().join(u'\n')));
    QCOMPARE(secondText, firstText);
    QCOMPARE(secondPlace, firstPlace);
    // The text and the position carry over, but the scroll position goes back to the top.
    QCOMPARE(scroll, 0);
}

// Centred at its first showing only: moved by the user, it opens there again.
void TestHelp::keepsThePlaceTheUserGaveIt()
{
    TForm6 help(Portable);
    QPoint centred;
    const QPoint offset(60, 40);
    QTimer::singleShot(0, &help, [&] {
        centred = help.pos();
        // Moving it while it is shown is what the second showing must remember.
        help.move(centred + offset);
        help.Button1->click();
    });
    help.exec();
    // Centring uses the virtual desktop's centre minus the window's own centre: a 1920×1080
    // desktop has centre (959,539), and a 400×300 window has centre (199,149), which gives
    // (760,390).
    QCOMPARE(centred, QGuiApplication::primaryScreen()->virtualGeometry().center() - help.rect().center());

    QPoint reopened;
    QTimer::singleShot(0, &help, [&] {
        reopened = help.pos();
        help.Button1->click();
    });
    help.exec();
    // Reopened exactly where the user left it, not centred again.
    QCOMPARE(reopened, centred + offset);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
