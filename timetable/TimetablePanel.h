#pragma once

#include "timetable/SlotChecks.h"
#include "timetable/SlotRules.h"
#include "timetable/SubjectFile.h"
#include "timetable/TimetableDialogs.h"

#include <QFrame>
#include <array>

class MessageService;
class QComboBox;
class QFocusEvent;
class QLabel;

// Panel1 of the main window: the six exam slots, the checks that run while the user edits them, subject
// learning and export/import of timetable files. The texts of the 24 boxes are the timetable.
class TimetablePanel : public QFrame
{
    Q_OBJECT

public:
    TimetablePanel(const QString& programDir, MessageService& messages, QWidget* parent = nullptr);

    // Slot k (1 ... 6) is ComboBox<k>0 subject, <k>1 hour, <k>2 minute, <k>3 duration.
    QComboBox* ComboBox10 = nullptr;
    QComboBox* ComboBox11 = nullptr;
    QComboBox* ComboBox12 = nullptr;
    QComboBox* ComboBox13 = nullptr;
    QComboBox* ComboBox20 = nullptr;
    QComboBox* ComboBox21 = nullptr;
    QComboBox* ComboBox22 = nullptr;
    QComboBox* ComboBox23 = nullptr;
    QComboBox* ComboBox30 = nullptr;
    QComboBox* ComboBox31 = nullptr;
    QComboBox* ComboBox32 = nullptr;
    QComboBox* ComboBox33 = nullptr;
    QComboBox* ComboBox40 = nullptr;
    QComboBox* ComboBox41 = nullptr;
    QComboBox* ComboBox42 = nullptr;
    QComboBox* ComboBox43 = nullptr;
    QComboBox* ComboBox50 = nullptr;
    QComboBox* ComboBox51 = nullptr;
    QComboBox* ComboBox52 = nullptr;
    QComboBox* ComboBox53 = nullptr;
    QComboBox* ComboBox60 = nullptr;
    QComboBox* ComboBox61 = nullptr;
    QComboBox* ComboBox62 = nullptr;
    QComboBox* ComboBox63 = nullptr;

    // Row labels "科目一" ... "科目六".
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label31 = nullptr;

    TimetableTexts texts() const;
    // The hour, minute and duration boxes of all six slots; the subject boxes stay enabled during a run.
    void setTimeControlsEnabled(bool enabled);
    // Start-up: when subject.txt exists, its lines replace the list of each subject box (texts unchanged).
    void loadSubjects();

    // Export ("导出") and import ("导入"); the dialogs open over dialogParent.
    void Button5Click(QWidget* dialogParent);
    void Button6Click(QWidget* dialogParent);
    // Tests answer the file dialogs through their own implementation; nullptr restores Qt's dialogs.
    void setDialogs(TimetableDialogs* dialogs);

    // The handlers; they run on the user's own changes and focus changes, never on texts the program sets.
    void ComboBox10Exit(QComboBox* subjectBox);
    void ComboBox11Change(QComboBox* hourBox);
    void ComboBox12Change(QComboBox* minuteBox);
    void ComboBox13Change(QComboBox* durationBox);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct SlotBoxes
    {
        QComboBox* subject;
        QComboBox* hour;
        QComboBox* minute;
        QComboBox* duration;
    };

    static bool isLeaving(const QFocusEvent* event);
    void createSlots();
    void createLabelsAndSeparators();
    void onUserChange(QComboBox* box, void (TimetablePanel::*handler)(QComboBox*));
    void checkTimeBox(QComboBox* box, TimeBox kind);
    void setTexts(const TimetableTexts& texts);

    MessageService& m_messages;
    SubjectFile m_subjectFile;
    FileDialogs m_fileDialogs;
    TimetableDialogs* m_dialogs = &m_fileDialogs;
    QString m_lastImportName;
    std::array<SlotBoxes, SlotCount> m_slots {};
};
