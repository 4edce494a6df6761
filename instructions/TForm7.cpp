/*
 * A dialog for editing the exam instructions, loading and saving them through replaceable file
 * dialogs, and having them spoken through the shared announcement queue. The constructor builds
 * widgets at fixed design positions, wires each button to its handler and preloads the default
 * file. resizeEvent moves the editor and buttons with the window. m_reading ties the play button
 * to one queued item: Button2Click sets it, the queue's itemFinished signal clears it and restores
 * the caption, and done() cancels it on any close.
 */
#include "instructions/TForm7.h"

#include "engine/AnnouncementQueue.h"
#include "platform/MessageService.h"
#include "platform/ProgramError.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

namespace {

// The client area the layout was drawn for; the editor and the buttons follow the window's right and bottom
// edges.
constexpr QSize designSize(554, 290);
// Design-time geometry: resizeEvent adds the window's growth over designSize to the editor's size
// and to the buttons' positions.
constexpr QRect memoRect(24, 59, 505, 182);
constexpr int buttonTop = 253;
// Indexed in the order Button4, Button3, Button2, Button1, as resizeEvent lists them.
constexpr int buttonLefts[] = { 118, 230, 342, 454 };
constexpr QSize buttonSize(75, 25);

QFont tahoma(int pixelSize, bool bold = false)
{
    QFont result(QStringLiteral("Tahoma"));
    result.setPixelSize(pixelSize);
    result.setBold(bold);
    return result;
}

} // namespace

TForm7::TForm7(const QString& programDir, AnnouncementQueue& queue, MessageService& messages, QWidget* parent)
    : QDialog(parent)
    , m_programDir(programDir)
    , m_queue(queue)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("Form7"));
    // The dialog deletes itself when closed, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("播放考试须知"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(tahoma(12));

    Label1 = new QLabel(QStringLiteral("播放考试须知"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(24, true));
    Label1->adjustSize();
    Label1->move(192, 8);
    Label2 = new QLabel(QStringLiteral("播放内容"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(tahoma(19));
    Label2->adjustSize();
    Label2->move(24, 31);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(tahoma(16));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Default text first; FormCreate then replaces it when the default file exists and can be
    // read.
    Memo1->setPlainText(InstructionsFile::defaultText());

    Button4 = button(QStringLiteral("Button4"), QStringLiteral("导入文本"), &TForm7::Button4Click);
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("保存文本"), &TForm7::Button3Click);
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("播放"), &TForm7::Button2Click);
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("退出"), &TForm7::Button1Click);

    // Ids of other items, including other windows' readings, are ignored; only this window's item
    // restores the button.
    connect(&m_queue, &AnnouncementQueue::itemFinished, this, [this](int id) {
        if (id != m_reading)
            return;
        m_reading = 0;
        Button2->setText(QStringLiteral("播放"));
    });

    // Widgets get their geometry only in resizeEvent, computed from this size against designSize.
    setMinimumSize(460, 170);
    resize(designSize);
    FormCreate();
}

void TForm7::setDialogs(TextFileDialogs* dialogs)
{
    // A null argument brings back the Qt dialogs, so m_dialogs is never null.
    m_dialogs = dialogs ? dialogs : &m_qtDialogs;
}

QPushButton* TForm7::button(const QString& name, const QString& text, void (TForm7::*handler)())
{
    auto* result = new QPushButton(text, this);
    result->setObjectName(name);
    // Not auto-default, so a focused button does not become the dialog's default and Enter does
    // not press it.
    result->setAutoDefault(false);
    connect(result, &QPushButton::clicked, this, handler);
    return result;
}

void TForm7::FormCreate()
{
    const QString path = InstructionsFile::defaultPath(m_programDir);
    if (QFileInfo::exists(path))
        load(path);
}

void TForm7::Button1Click()
{
    close();
}

void TForm7::Button2Click()
{
    // A second press while the reading waits or plays cancels it instead of queueing another one.
    if (m_reading) {
        stopReading();
        return;
    }
    const QString text = InstructionsFile::readingText(editorText());
    if (text.isEmpty())
        return; // an empty text is spoken as silence
    // The returned id is what itemFinished is matched against; the button stays "停止" until that
    // item ends.
    m_reading = m_queue.enqueue({ SoundStep::speech(text) });
    Button2->setText(QStringLiteral("停止"));
}

// The queue's end of the item puts "播放" back.
void TForm7::stopReading()
{
    if (m_reading)
        m_queue.cancel(m_reading);
}

// Every way of closing the window comes through here; its reading ends with it.
void TForm7::done(int result)
{
    stopReading();
    QDialog::done(result);
}

void TForm7::Button3Click()
{
    // Save proposes the default file; an empty path means the user cancelled.
    const QString path = m_dialogs->saveFile(this, InstructionsFile::defaultPath(m_programDir));
    if (path.isEmpty())
        return;
    try {
        // A write failure arrives as ProgramError and is reported; the editor keeps its text
        // either way.
        m_file.write(path, editorText());
    } catch (const ProgramError& error) {
        m_messages.error(error.message());
    }
}

void TForm7::Button4Click()
{
    const QString path = m_dialogs->openFile(this, InstructionsFile::defaultPath(m_programDir));
    if (!path.isEmpty())
        load(path);
}

// Replaces the editor's text with the file's; a file that cannot be used is reported and the text stays as it
// was.
void TForm7::load(const QString& path)
{
    const InstructionsFile::ReadResult result = m_file.read(path);
    if (result.text)
        Memo1->setPlainText(*result.text);
    else
        m_messages.error(result.error);
}

QString TForm7::editorText() const
{
    // The raw text keeps what the user typed (toPlainText() would turn no-break spaces into spaces).
    QString text = Memo1->document()->toRawText();
    // Paragraph and line separators in the raw text become plain newlines for saving and reading
    // aloud.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void TForm7::resizeEvent(QResizeEvent* event)
{
    // Example: at 654x340, grow is (100,50), so the editor becomes 605x232 and Button4 moves to
    // (218,303).
    const QSize grow = size() - designSize;
    Memo1->setGeometry(memoRect.adjusted(0, 0, grow.width(), grow.height()));
    const QList<QPushButton*> buttons { Button4, Button3, Button2, Button1 };
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(
            QRect(QPoint(buttonLefts[i], buttonTop) + QPoint(grow.width(), grow.height()), buttonSize));
    QDialog::resizeEvent(event);
}

void TForm7::showEvent(QShowEvent* event)
{
    // Centred only on the first show, so a later show keeps the position the user gave it.
    if (!m_placed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->virtualGeometry().center() - rect().center());
        m_placed = true;
    }
    QDialog::showEvent(event);
}
