/*
 * Tests the exam-instructions reader window TForm7 against fakes for messages, file dialogs,
 * clock, sound output and speech, with a real SoundLibrary and AnnouncementQueue built on them.
 * init gives each test a fresh temporary folder, fresh fakes and a fresh queue. newReader replaces
 * any earlier window, so one reader exists at a time, and m_reader, a QPointer, shows when the
 * window has deleted itself on close. Tests drive the window through its buttons: Button1 exits,
 * Button2 plays and stops, Button3 saves and Button4 imports. They then check the editor text, the
 * bytes on disk, the spoken pieces, the played sounds and the reported errors.
 */
#include "engine/AnnouncementQueue.h"
#include "engine/SoundLibrary.h"
#include "instructions/TForm7.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Gives the GBK bytes that tests write as input files and expect from a save that has no other
// encoding to follow.
QByteArray gbk(const QString& text)
{
    return QStringEncoder("GBK").encode(text);
}

// QVERIFY and QCOMPARE return only from this helper on failure, so the calling test goes on,
// though the failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to
// QByteArray(); unsavedEditsAreLostOnClose uses this to check that nothing was written.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the reader's dialogs with prepared paths (an empty one cancels) and records what they proposed.
class FakeDialogs final : public TextFileDialogs
{
public:
    // Records the proposal and returns the prepared answer; the answers start empty, so a dialog a
    // test did not set up cancels.
    QString openFile(QWidget*, const QString& proposedPath) override
    {
        proposed << proposedPath;
        return openAnswer;
    }
    QString saveFile(QWidget*, const QString& proposedPath) override
    {
        proposed << proposedPath;
        return saveAnswer;
    }
    QString openAnswer;
    QString saveAnswer;
    // Every path proposed by either dialog, in call order.
    QStringList proposed;
};

} // namespace

class TestReader : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noFileShowsDefaultTextAndReadsItRunOn();
    void openingReadsTheFile_data();
    void openingReadsTheFile();
    void openingWithUnusableFileKeepsDefault_data();
    void openingWithUnusableFileKeepsDefault();
    void saveWithNothingReadWritesGbkCrLf();
    void importThenSave_data();
    void importThenSave();
    void importCancelledChangesNothing();
    void importEmptyFileThenPlaySpeaksNothing();
    void badImportKeepsTheText_data();
    void badImportKeepsTheText();
    void unwritableSaveNamesTheFile();
    void unsavedEditsAreLostOnClose();
    void readingQueuesInOrderOfArrival();
    void failedReadingFreesPlay();
    void stopOrCloseEndsTheReading_data();
    void stopOrCloseEndsTheReading();
    void qtDialogsProposeTheFileAndKeepWorkingDirectory_data();
    void qtDialogsProposeTheFileAndKeepWorkingDirectory();
    void editorFollowsTheWindowSize();

private:
    TForm7* newReader();
    // The instructions file the reader loads from its folder when it is built, and the path both
    // dialogs are expected to propose.
    QString filePath() const { return m_dir->filePath(QStringLiteral("考试须知.txt")); }
    bool waitIdle()
    {
        // Runs the event loop until the queue is idle, giving up after QTest::qWaitFor's default
        // timeout; false means the queue never went idle.
        return QTest::qWaitFor([this] { return m_queue->isIdle(); });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeMessages m_messages;
    FakeDialogs m_dialogs;
    FakeClock m_clock;
    std::unique_ptr<FakeSoundOutput> m_output;
    std::unique_ptr<FakeSpeechEngine> m_speech;
    std::unique_ptr<SoundLibrary> m_library;
    std::unique_ptr<AnnouncementQueue> m_queue;
    // Becomes null once a closed window deletes itself, so the later delete in cleanup or
    // newReader acts on null and does nothing.
    QPointer<TForm7> m_reader;
};

void TestReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    // Assigning a fresh fake drops the answers and proposals left by the previous test.
    m_dialogs = FakeDialogs();
    m_output = std::make_unique<FakeSoundOutput>();
    m_speech = std::make_unique<FakeSpeechEngine>();
    m_library = std::make_unique<SoundLibrary>(QStringList { m_dir->path() });
    // The clock is a member reused across tests; only the output, speech engine, library and queue
    // are rebuilt.
    m_queue = std::make_unique<AnnouncementQueue>(m_clock, m_output.get(), m_speech.get(), m_library.get());
}

void TestReader::cleanup()
{
    // The reader was built with a reference to the queue, so it is deleted while that queue still
    // exists.
    delete m_reader;
    m_queue.reset();
}

TForm7* TestReader::newReader()
{
    delete m_reader;
    // Dialogs are replaced right after construction, so every open and save in these tests goes
    // through the fake.
    m_reader = new TForm7(m_dir->path(), *m_queue, m_messages);
    m_reader->setDialogs(&m_dialogs);
    return m_reader;
}

void TestReader::noFileShowsDefaultTextAndReadsItRunOn()
{
    TForm7* reader = newReader();
    QCOMPARE(reader->windowTitle(), QStringLiteral("播放考试须知"));
    QVERIFY(reader->testAttribute(Qt::WA_DeleteOnClose));
    // With no file in the folder, the editor holds the default lines joined by '\n'.
    QCOMPARE(reader->Memo1->toPlainText().split(u'\n'), InstructionsFile::defaultLines());

    // Plays the default text; the joined spoken pieces equal the joined lines, so no text is lost
    // or repeated when it is split into sentences.
    QTest::mouseClick(reader->Button2, Qt::LeftButton);
    QVERIFY(waitIdle());
    // Rendered a sentence at a time; a sentence broken across lines is one piece.
    const QStringList spoken = m_speech->spoken();
    QCOMPARE(spoken.join(QString()), InstructionsFile::defaultLines().join(QString()));
    // This sentence is checked as one piece, so a sentence is not cut at a line break.
    QVERIFY(
        spoken.contains(QStringLiteral("一、考试开始前15 分钟考生进入规定考场对号入座,不得随意换座位。")));
    // Each rendered piece is played as exactly one sound.
    QCOMPARE(m_output->played.size(), spoken.size());
    QVERIFY(m_messages.all.isEmpty());
}

void TestReader::openingReadsTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    // Three encodings with three kinds of line break; each shows in the editor with '\n' only.
    // Example: GBK "考试\r\n须知" shows as "考试\n须知".
    QTest::newRow("GBK") << gbk(QStringLiteral("考试\r\n须知")) << QStringLiteral("考试\n须知");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("考试\r须知").toUtf8()
                                     << QStringLiteral("考试\n须知");
    // The explicit length 6 keeps the zero bytes of the UTF-16 LE text a, LF, b after its mark.
    QTest::newRow("UTF-16 LE, lone LF")
        << QByteArray("\xFF\xFE") + QByteArray("a\0\n\0b\0", 6) << QStringLiteral("a\nb");
}

void TestReader::openingReadsTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    writeFile(filePath(), file);
    QCOMPARE(newReader()->Memo1->toPlainText(), shown);
    QVERIFY(m_messages.all.isEmpty());
}

void TestReader::openingWithUnusableFileKeepsDefault_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: the name is taken by a folder
    // The explicit length keeps the embedded zero bytes; the row is any content that is not text.
    QTest::newRow("binary") << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0\0\0",
        10);
    // Plain text, but 2 MB, above the limit the row names.
    QTest::newRow("over 1 MB") << QByteArray(2 * 1024 * 1024, 'x');
    QTest::newRow("folder") << QByteArray();
}

void TestReader::openingWithUnusableFileKeepsDefault()
{
    QFETCH(QByteArray, file);
    // An empty row makes a folder with the file's name, so the name exists but cannot be read as a
    // file.
    if (file.isEmpty())
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("考试须知.txt")));
    else
        writeFile(filePath(), file);

    TForm7* reader = newReader();
    // The default text stays, and exactly one error names the path.
    QCOMPARE(reader->Memo1->toPlainText(), InstructionsFile::defaultText());
    QCOMPARE(m_messages.errors.size(), 1);
    QVERIFY2(m_messages.errors.first().contains(filePath()), qPrintable(m_messages.errors.first()));
}

void TestReader::saveWithNothingReadWritesGbkCrLf()
{
    m_dialogs.saveAnswer = filePath();
    // Saves with no file read and no edit; the save dialog is the only one to propose a path.
    QTest::mouseClick(newReader()->Button3, Qt::LeftButton);

    QCOMPARE(m_dialogs.proposed, QStringList { filePath() });
    const QByteArray bytes = readFile(filePath());
    // The default lines are written in GBK with CR LF between them, with no mark and no break
    // after the last line.
    QCOMPARE(bytes, gbk(InstructionsFile::defaultLines().join(QStringLiteral("\r\n"))));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.endsWith("\n"));
    QVERIFY(m_messages.all.isEmpty());
}

// Import a file into a fresh reader, then save it elsewhere: written in the encoding the import found.
void TestReader::importThenSave_data()
{
    QTest::addColumn<QByteArray>("imported");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");

    // UTF-8 text with CR LF; both UTF-8 rows save the bytes unchanged, with or without the mark,
    // so the mark follows what the import found.
    const QByteArray utf8 = QStringLiteral("考试须知\r\n第一条").toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + utf8
                                     << QStringLiteral("考试须知\n第一条")
                                     << QByteArray("\xEF\xBB\xBF") + utf8;
    QTest::newRow("UTF-8 without mark") << utf8 << QStringLiteral("考试须知\n第一条") << utf8;
    // GBK with lone LF, including one at the end: the editor keeps the final '\n', and the save
    // turns each LF into CR LF, giving "考试\r\n须知\r\n".
    QTest::newRow("lone LF") << gbk(QStringLiteral("考试\n须知\n")) << QStringLiteral("考试\n须知\n")
                             << gbk(QStringLiteral("考试\r\n须知\r\n"));
}

void TestReader::importThenSave()
{
    QFETCH(QByteArray, imported);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);

    // Imported from another name, saved to the instructions file; both dialogs still propose
    // filePath(), not the imported file.
    const QString source = m_dir->filePath(QStringLiteral("其他.txt"));
    writeFile(source, imported);
    TForm7* reader = newReader();
    m_dialogs.openAnswer = source;
    QTest::mouseClick(reader->Button4, Qt::LeftButton);
    QCOMPARE(reader->Memo1->toPlainText(), shown);

    m_dialogs.saveAnswer = filePath();
    QTest::mouseClick(reader->Button3, Qt::LeftButton);
    QCOMPARE(readFile(filePath()), saved);
    QCOMPARE(m_dialogs.proposed, QStringList({ filePath(), filePath() }));
    QVERIFY(m_messages.all.isEmpty());
}

void TestReader::importCancelledChangesNothing()
{
    TForm7* reader = newReader();
    reader->Memo1->setPlainText(QStringLiteral("已编辑"));
    QTest::mouseClick(reader->Button4, Qt::LeftButton); // the dialog answers "cancel"
    QCOMPARE(reader->Memo1->toPlainText(), QStringLiteral("已编辑"));

    // The save answer is empty too, so the save is cancelled and no file appears.
    QTest::mouseClick(reader->Button3, Qt::LeftButton);
    QVERIFY(!QFile::exists(filePath()));
    QVERIFY(m_messages.all.isEmpty());
}

void TestReader::importEmptyFileThenPlaySpeaksNothing()
{
    // An empty file imports as an empty editor; play then sounds nothing and the caption returns
    // to "播放".
    writeFile(m_dir->filePath(QStringLiteral("empty.txt")), QByteArray());
    TForm7* reader = newReader();
    m_dialogs.openAnswer = m_dir->filePath(QStringLiteral("empty.txt"));
    QTest::mouseClick(reader->Button4, Qt::LeftButton);
    QCOMPARE(reader->Memo1->toPlainText(), QString());

    QTest::mouseClick(reader->Button2, Qt::LeftButton);
    QVERIFY(waitIdle());
    QVERIFY(m_output->played.isEmpty());
    QCOMPARE(reader->Button2->text(), QStringLiteral("播放"));
}

// A file that cannot serve as the rules is reported, naming it; the text in the editor stays and can be
// edited.
void TestReader::badImportKeepsTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // The name picks the content built below, and the reason is a fragment the error must contain.
    QTest::newRow("50 MB of text") << "big.txt"
                                   << "文件太大";
    QTest::newRow("binary") << "sound.wav"
                            << "不是文本文件";
    QTest::newRow("missing") << "gone.txt"
                             << "无法打开文件";
}

void TestReader::badImportKeepsTheText()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(name);
    // Real GBK text, written one line at a time, so it is rejected only for its size.
    if (name == QLatin1String("big.txt")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray line = gbk(QStringLiteral("考生进入规定考场对号入座，不得随意换座位。\r\n"));
        // Stops once 50 MiB have been written; the last line may take the file slightly past that.
        for (qint64 written = 0; written < 50 * 1024 * 1024; written += line.size())
            file.write(line);
    } else if (name == QLatin1String("sound.wav")) {
        // A 24-byte header given with an explicit length so its zero bytes are kept, then 4096
        // zero bytes. "missing" writes nothing, so that file does not exist.
        QByteArray wav("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
        wav.append(QByteArray(4096, '\0'));
        writeFile(path, wav);
    }

    TForm7* reader = newReader();
    reader->Memo1->setPlainText(QStringLiteral("已编辑"));
    m_dialogs.openAnswer = path;
    QTest::mouseClick(reader->Button4, Qt::LeftButton);

    QCOMPARE(m_messages.errors.size(), 1);
    QVERIFY2(m_messages.errors.first().contains(path), qPrintable(m_messages.errors.first()));
    QVERIFY2(m_messages.errors.first().contains(reason), qPrintable(m_messages.errors.first()));
    // After the failed import the edited text is still there and no second error is added.
    QCOMPARE(reader->Memo1->toPlainText(), QStringLiteral("已编辑"));

    // Shown so the key click reaches the editor; the typed x proves the editor still takes input.
    reader->show();
    reader->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(reader->Memo1, QStringLiteral("x"));
    QCOMPARE(reader->Memo1->toPlainText(), QStringLiteral("已编辑x"));
}

// Tests run as root, so the target is made unwritable by its place: its parent is a regular file.
void TestReader::unwritableSaveNamesTheFile()
{
    // A regular file named plain makes plain/考试须知.txt impossible to create, whatever the
    // permissions.
    writeFile(m_dir->filePath(QStringLiteral("plain")), "x");
    const QString target = m_dir->filePath(QStringLiteral("plain/考试须知.txt"));
    TForm7* reader = newReader();
    reader->Memo1->setPlainText(QStringLiteral("已编辑\n第二行"));
    m_dialogs.saveAnswer = target;
    QTest::mouseClick(reader->Button3, Qt::LeftButton);

    // The one error is exactly this text with the target path; the editor and the window stay.
    QCOMPARE(m_messages.errors, QStringList { QStringLiteral("Unable to write to %1").arg(target) });
    QCOMPARE(reader->Memo1->toPlainText(), QStringLiteral("已编辑\n第二行"));
    QVERIFY(!m_reader.isNull());
}

void TestReader::unsavedEditsAreLostOnClose()
{
    // Two passes in one folder: first with no file, then with a GBK file written before the reader
    // is built.
    for (const bool withFile : { false, true }) {
        if (withFile)
            writeFile(filePath(), gbk(QStringLiteral("文件中的须知")));
        const QString expected = withFile ? QStringLiteral("文件中的须知") : InstructionsFile::defaultText();

        TForm7* reader = newReader();
        reader->show();
        reader->Memo1->setPlainText(QStringLiteral("没有保存的修改"));
        // Exits with an unsaved edit; delete-on-close removes the window later from the event
        // loop, hence the wait for the QPointer.
        QTest::mouseClick(reader->Button1, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return m_reader.isNull(); })); // deleted on close

        // A fresh reader shows the file or the default text, never the edit, and the file on disk
        // is unchanged, or still absent in the first pass.
        QCOMPARE(newReader()->Memo1->toPlainText(), expected);
        QCOMPARE(readFile(filePath()), withFile ? gbk(expected) : QByteArray());
    }
}

// A reading is one queue item: it waits for the sound playing before it, and a test queued while it plays is
// heard right after it. Play reads "停止" until this reading has ended.
void TestReader::readingQueuesInOrderOfArrival()
{
    // The test ends each held sound with finish(), so it moves the queue on by hand.
    m_output->holdSounds = true;
    QSignalSpy steps(m_queue.get(), &AnnouncementQueue::stepStarted);
    // This sound is queued before play is pressed, so the reading must wait behind it.
    m_queue->enqueue({ SoundStep::file(QStringLiteral("c01.wav")) });

    TForm7* reader = newReader();
    reader->Memo1->setPlainText(QStringLiteral("第一行\n第二行"));
    QTest::mouseClick(reader->Button2, Qt::LeftButton);
    // The caption changes at the click, though the reading has not started.
    QCOMPARE(reader->Button2->text(), QStringLiteral("停止"));
    m_queue->enqueue({ SoundStep::file(QStringLiteral("c04.wav")) });

    QCOMPARE(m_output->played.size(), 1); // the first Announcement is still sounding
    QVERIFY(m_speech->spoken().isEmpty());
    // Ending c01 starts the reading; its two lines have no sentence end between them, so they are
    // rendered as the single piece "第一行第二行", the second sound played.
    m_output->finish();
    QVERIFY(QTest::qWaitFor([this] { return m_output->played.size() == 2; }));
    QCOMPARE(m_speech->spoken(), QStringList { QStringLiteral("第一行第二行") });
    QCOMPARE(reader->Button2->text(), QStringLiteral("停止"));
    // Ending the reading's sound ends the reading: c04 becomes the third sound and the caption
    // returns to "播放".
    m_output->finish();
    QVERIFY(QTest::qWaitFor([this] { return m_output->played.size() == 3; }));
    QCOMPARE(reader->Button2->text(), QStringLiteral("播放"));
    m_output->finish();
    QVERIFY(waitIdle());

    // Three steps, in order of arrival: the file, the reading as one speech step, the file queued
    // during it.
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.at(0).at(0).value<SoundStep>(), SoundStep::file(QStringLiteral("c01.wav")));
    QCOMPARE(steps.at(1).at(0).value<SoundStep>(), SoundStep::speech(QStringLiteral("第一行第二行")));
    QCOMPARE(steps.at(2).at(0).value<SoundStep>(), SoundStep::file(QStringLiteral("c04.wav")));
}

void TestReader::failedReadingFreesPlay()
{
    // Rendering fails, so nothing is played; the queue still goes idle and play is released.
    m_speech->failure = QStringLiteral("speech failed");
    TForm7* reader = newReader();
    QTest::mouseClick(reader->Button2, Qt::LeftButton);
    QVERIFY(waitIdle());
    QCOMPARE(reader->Button2->text(), QStringLiteral("播放"));
    QVERIFY(m_output->played.isEmpty());
}

// "停止", "退出", Esc and the window's close button all end the reading at once, whether its sentence is
// playing or still being rendered, and nothing of it is heard after that.
void TestReader::stopOrCloseEndsTheReading_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("rendering");
    // Eight rows: four ways of ending, each while a sentence plays and while one renders.
    for (const bool rendering : { false, true }) {
        const char* state = rendering ? "while rendering" : "while playing";
        QTest::addRow("停止 %s", state) << "stop" << rendering;
        QTest::addRow("退出 %s", state) << "exit" << rendering;
        QTest::addRow("Esc %s", state) << "esc" << rendering;
        QTest::addRow("close %s", state) << "close" << rendering;
    }
}

void TestReader::stopOrCloseEndsTheReading()
{
    QFETCH(QString, how);
    QFETCH(bool, rendering);
    m_output->holdSounds = true;
    // Rendering is held on the first sentence, so that case ends the reading before anything is
    // played.
    if (rendering)
        m_speech->holdText = QStringLiteral("第一句。");
    TForm7* reader = newReader();
    reader->show();
    reader->Memo1->setPlainText(QStringLiteral("第一句。第二句。\n第三句。"));
    QTest::mouseClick(reader->Button2, Qt::LeftButton);
    // Playing case: two pieces mean the first sentence is sounding, held, and the second was
    // rendered ahead. Rendering case: one piece, the first sentence, still in rendering.
    QVERIFY(QTest::qWaitFor([&] { return m_speech->spoken().size() == (rendering ? 1 : 2); }));

    if (how == QLatin1String("stop"))
        QTest::mouseClick(reader->Button2, Qt::LeftButton);
    else if (how == QLatin1String("exit"))
        QTest::mouseClick(reader->Button1, Qt::LeftButton);
    else if (how == QLatin1String("esc"))
        QTest::keyClick(reader, Qt::Key_Escape);
    else
        reader->close();
    // Whichever way is used, the queue goes idle.
    QVERIFY(waitIdle());
    // The worker notes the stop as it lets go of the rendering, a moment after the queue has moved on.
    QTRY_COMPARE(
        m_speech->cancelled(), rendering ? QStringList { QStringLiteral("第一句。") } : QStringList());
    // Only the playing case got its first sentence to the output, and nothing is playing
    // afterwards.
    QCOMPARE(m_output->played.size(), rendering ? 0 : 1);
    QCOMPARE(m_output->isPlaying(), false);
    // Stop keeps the window open with the caption reset; the other three close it and it deletes
    // itself.
    if (how == QLatin1String("stop")) {
        QCOMPARE(reader->Button2->text(), QStringLiteral("播放"));
        QVERIFY(reader->isVisible());
    } else {
        QVERIFY(QTest::qWaitFor([this] { return m_reader.isNull(); }));
    }
    // The short wait gives late work time to show; at most two pieces means the third sentence was
    // never rendered.
    QTest::qWait(50);
    QVERIFY(m_speech->spoken().size() <= 2); // "第三句。" is never rendered
}

// The real dialogs, answered on the offscreen platform.
void TestReader::qtDialogsProposeTheFileAndKeepWorkingDirectory_data()
{
    // Each dialog kind is accepted and cancelled.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::newRow("open, accepted") << false << true;
    QTest::newRow("open, cancelled") << false << false;
    QTest::newRow("save, accepted") << true << true;
    QTest::newRow("save, cancelled") << true << false;
}

void TestReader::qtDialogsProposeTheFileAndKeepWorkingDirectory()
{
    QFETCH(bool, save);
    QFETCH(bool, accept);
    // The proposed file exists, so the dialog opens on a real file.
    writeFile(filePath(), "x");
    // Captured so the last check can show the dialogs leave the working directory as it was.
    const QString workingDir = QDir::currentPath();

    QString objectName;
    QString directory;
    QStringList filters;
    QString suffix;
    // Starts true, so if no file dialog ever appears the check that it is false fails.
    bool overwriteConfirmed = true;
    // The zero timer fires once the dialog's modal loop runs; it reads the dialog's settings and
    // then answers it. With no modal QFileDialog it does nothing and the checks below fail on the
    // defaults.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        objectName = dialog->objectName();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        overwriteConfirmed = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
    });
    QtTextFileDialogs dialogs;
    const QString chosen
        = save ? dialogs.saveFile(nullptr, filePath()) : dialogs.openFile(nullptr, filePath());

    // Each kind has its own object name.
    QCOMPARE(
        objectName, save ? QStringLiteral("SaveTextFileDialog1") : QStringLiteral("OpenTextFileDialog1"));
    // The dialog starts in the proposed file's folder, with at most one filter, one that matches
    // every file, no default suffix and no overwrite question of its own.
    QCOMPARE(directory, QDir(m_dir->path()).absolutePath());
    QVERIFY2(filters.size() <= 1 && (filters.isEmpty() || filters.first().contains(QStringLiteral("(*)"))),
        qPrintable(filters.join(u';')));
    QCOMPARE(suffix, QString());
    QVERIFY(!overwriteConfirmed);
    // Accepted returns the proposed file; cancelled returns an empty string.
    QCOMPARE(chosen, accept ? filePath() : QString());
    QCOMPARE(QDir::currentPath(), workingDir);
}

void TestReader::editorFollowsTheWindowSize()
{
    TForm7* reader = newReader();
    reader->show();
    // The window and the widgets start at fixed sizes and places.
    QCOMPARE(reader->size(), QSize(554, 290));
    QCOMPARE(reader->Memo1->geometry(), QRect(24, 59, 505, 182));
    QCOMPARE(reader->Button4->geometry(), QRect(118, 253, 75, 25));
    QCOMPARE(reader->Button1->geometry(), QRect(454, 253, 75, 25));

    // Growing the window by 200 by 100 grows the editor by the same amounts from its fixed corner
    // (505 to 705, 182 to 282), and moves both buttons by 200 and 100 at their own size, Button4
    // from (118, 253) to (318, 353).
    reader->resize(754, 390);
    QCOMPARE(reader->Memo1->geometry(), QRect(24, 59, 705, 282));
    QCOMPARE(reader->Button4->geometry(), QRect(318, 353, 75, 25));
    QCOMPARE(reader->Button1->geometry(), QRect(654, 353, 75, 25));
}

QTEST_MAIN(TestReader)
#include "tst_reader.moc"
