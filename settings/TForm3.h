#pragma once

#include "platform/IniFile.h"
#include "settings/PlayerWidget.h"
#include "settings/SettingsFile.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class ExamRun;
class MessageService;

// The settings window: voice type, exam mode, school name, the switchable Announcements with their offsets,
// the cue sound, the texts for text to speech, and the players that play and record the custom voices. Made
// anew, modal, at every press of "设置"; it deletes itself when closed. Check boxes, ComboBox4, the school
// name, the voice type and the exam mode reach the run's fields at once; the other offsets and the texts only
// on save.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    TForm3(ExamRun& run, MessageService& messages, QWidget* parent = nullptr);
    ~TForm3() override;

signals:
    // Closing released "beforeexam.wav": the main window's player may open it again.
    void instructionsReleased();

public:
    IniFile inifile;
    int nmediaplayer = 0;
    bool frecording = false;
    QString sectionname;

    QComboBox* ComboBox00;
    QLabel* Label8;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox08, *CheckBox3, *CheckBox7, *CheckBox4, *CheckBox5, *CheckBox6;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox8, *ComboBox3, *ComboBox4, *ComboBox5;
    QCheckBox* CheckBox8;
    QLineEdit* Edit1;
    QFrame* Panel1;
    QLineEdit *Edit01, *Edit02, *Edit03, *Edit04, *Edit05, *Edit06, *edit07, *Edit08;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6,
        *SpeedButton7, *SpeedButton8;
    PlayerWidget *MediaPlayer1, *MediaPlayer2, *MediaPlayer3, *MediaPlayer4, *MediaPlayer5, *MediaPlayer6,
        *MediaPlayer7, *MediaPlayer8, *MediaPlayer9;
    QGroupBox* GroupBox2;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QPushButton* Button11;
    QPushButton* Button5;
    QTimer* Timer1;

    // Failed: a minutes box is not a whole number. Unwritable: auto.ini refused a write.
    enum class SaveOutcome { Saved, NoSchoolName, Failed, Unwritable };

public slots:
    void FormShow();
    void FormClose();
    // The profile load: the stored profile of the main window's exam mode into the controls.
    void init();
    SaveOutcome save();

    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox08Click();
    void CheckBox8Click();
    void combobox4Change();
    void Edit1Change();
    void ComboBox00Change();
    void RadioButtonClick(int mode);
    void SpeedButtonClick(QLineEdit* text);
    void MediaPlayer1Click(PlayerWidget* player, PlayerWidget::Button button);
    void MediaPlayer9Notify(PlayerWidget* player);
    void Timer1Timer();
    void Button11Click();
    void Button5Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The window has no cancel: Escape does not close it, "确定" does.
    void reject() override;

private:
    struct Row;
    void buildControls();
    void buildRows(QWidget* group);
    void setupPlayers();
    void showTtsPanel(bool shown);
    QList<PlayerWidget*> players() const;
    PlayerWidget* playerOfTag(int tag) const;
    QRadioButton* modeButton(int mode) const;
    int tickedMode() const;
    void showStatus(PlayerWidget* player, const QString& text);
    void startRecording(PlayerWidget* player);
    void stopClicked(PlayerWidget* player);
    void recordingFailed(PlayerWidget* player, const QString& reason);
    void saveRecording(PlayerWidget* player);
    void stopOthers(PlayerWidget* player);

    ExamRun& m_run;
    MessageService& m_messages;
    bool m_shown = false;
    bool m_closed = false;
};
