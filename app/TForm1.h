#pragma once

#include "app/AppServices.h"
#include "engine/Fields.h"
#include "engine/MinuteScheduler.h"
#include "settings/SettingsHost.h"

#include <QWidget>
#include <memory>

class AlignedTicker;
class QDialog;
class AnnouncementQueue;
class IniFile;
class KeepAwake;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class RecordedInstructions;
class SoundLibrary;
class TimetablePanel;

// The main window: the six exam slots, the voice bar, the command buttons and the running panel.
// Its fields (BroadcastFields) are the state every window shares.
class TForm1 : public QWidget, public SettingsHost {
    Q_OBJECT
public:
    explicit TForm1(const AppServices& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // The long-lived windows the program entry creates after this one.
    void setCountdownWindow(QWidget* form5) { m_form5 = form5; }
    void setHelpWindow(QDialog* form6) { m_form6 = form6; }

    // SettingsHost
    BroadcastFields& fields() override { return m_fields; }
    const ProgramFolders& folders() const override { return m_services.folders; }
    void selectVoice(int code) override;
    void buildTitle(const QString& schoolName) override;
    void reopenInstructions() override;
    AnnouncementQueue& queue() override { return *m_queue; }
    SpeechEngine* speech() override;
    MessageService& messages() override { return *m_services.messages; }

    bool isRunning() const;

    // Controls, named as the program's design names them.
    QLabel* Label25 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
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
    AlignedTicker* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

signals:
    // "退出" closed the window, after the Announcements already queued had played: the program ends.
    void exited();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button8Click();
    void BitBtn2Click();
    void Timer1Timer();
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
    void prefetchSounds();
    void sound(const MinutePass& pass);
    void leaveWhenAnnouncementsPlayed();
    void leave();

    AppServices m_services;
    BroadcastFields m_fields;
    std::unique_ptr<IniFile> m_inifile;
    std::unique_ptr<SoundLibrary> m_library;
    AnnouncementQueue* m_queue = nullptr;
    MinuteScheduler m_scheduler;
    std::unique_ptr<KeepAwake> m_keepAwake;
    RecordedInstructions* m_instructions = nullptr;
    QWidget* m_form5 = nullptr;
    QDialog* m_form6 = nullptr;
    bool m_finishing = false; // "退出" was pressed and waits for the queued Announcements
    bool m_exiting = false;   // the window may close
};
