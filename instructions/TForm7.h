#pragma once

#include "instructions/InstructionsFile.h"
#include "instructions/TextFileDialogs.h"

#include <QDialog>

class AnnouncementQueue;
class MessageService;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The instructions reader: the exam rules in an editor, imported from and saved to text files, read aloud
// through the announcement queue. Made anew, modal, at every press of "TTS朗读", and deleted when closed;
// unsaved edits are lost with it.
//
// A reading is one item of the announcement queue: it waits for whatever is sounding or queued before it; an
// Announcement that falls due meanwhile goes first and cuts a reading in progress short, so it is never late.
// Nothing overlaps and the window stays responsive. While this window's reading waits or plays, "播放" reads
// "停止" and ends it; closing the window ends it too.
class TForm7 : public QDialog
{
    Q_OBJECT
public:
    TForm7(const QString& programDir, AnnouncementQueue& queue, MessageService& messages,
        QWidget* parent = nullptr);

    // Replaces the platform's file dialogs, e.g. with answers prepared by a test. Not owned.
    void setDialogs(TextFileDialogs* dialogs);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click(); // 退出
    void Button2Click(); // 播放, or 停止 while reading
    void Button3Click(); // 保存文本
    void Button4Click(); // 导入文本

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void load(const QString& path);
    QString editorText() const;
    void stopReading();
    QPushButton* button(const QString& name, const QString& text, void (TForm7::*handler)());

    QString m_programDir;
    AnnouncementQueue& m_queue;
    MessageService& m_messages;
    QtTextFileDialogs m_qtDialogs;
    TextFileDialogs* m_dialogs = &m_qtDialogs;
    InstructionsFile m_file;
    int m_reading = 0; // queue id of this window's reading while it waits or plays
    bool m_placed = false;
};
