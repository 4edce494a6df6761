#pragma once

#include "engine/MinuteScheduler.h"

#include <QWidget>
#include <memory>

class ExamRun;
class QDialog;
class IniFile;
class KeepAwake;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class MessageService;
class ProgramFolders;
class QTimer;
class RecordedInstructions;
class TimetablePanel;

// The main window: the six exam slots, the voice bar, the command buttons and the running panel. It shows the
// exam run and starts and stops it; the run itself, with the fields every window shares, is the ExamRun.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    TForm1(ExamRun& run, MessageService& messages, QWidget* parent = nullptr);
    ~TForm1() override;

    // The long-lived windows the program entry creates after this one.
    void setCountdownWindow(QWidget* form5) { m_form5 = form5; }
    void setHelpWindow(QDialog* form6) { m_form6 = form6; }

    ExamRun& run() const { return m_run; }

    // Controls, named as the program's design names them.
    QLabel* Label25 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr; // "播放记录"
    QPushButton* BitBtn4 = nullptr; // "播放计划"
    QPushButton* BitBtn5 = nullptr; // "教室屏幕"
    TimetablePanel* Panel1 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label00 = nullptr;
    QFrame* Panel2 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label28 = nullptr; // shown while "退出" waits for the Announcements still to play
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

signals:
    // "退出" closed the window, after the Announcements already queued had played: the program ends.
    void exited();
    // "播放记录" was pressed.
    void journalRequested();
    // "播放计划" was pressed.
    void planRequested();
    // "教室屏幕" was pressed.
    void roomScreensRequested();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button8Click();
    void BitBtn2Click();
    void Timer2Timer();
    void Timer3Timer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createRunningPanel();
    void createVoiceBar();
    void createButtons();
    void FormCreate();
    QRadioButton* radioButtonOf(int code) const;
    void setTimeControlsEnabled(bool enabled);
    void showTitle(const QString& title);
    void showTime(const QDateTime& now);
    void showPass(const MinutePass& pass);
    void leaveWhenAnnouncementsPlayed();
    void leave();
    const ProgramFolders& folders() const;

    ExamRun& m_run;
    MessageService& m_messages;
    std::unique_ptr<IniFile> m_inifile;
    std::unique_ptr<KeepAwake> m_keepAwake;
    RecordedInstructions* m_instructions = nullptr;
    QWidget* m_form5 = nullptr;
    QDialog* m_form6 = nullptr;
    bool m_finishing = false; // "退出" was pressed and waits for the queued Announcements
    bool m_exiting = false; // the window may close
};
