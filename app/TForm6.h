#pragma once

#include <QDialog>

class ProgramFolders;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The help window: the program's name, version, usage text and the folders in use. Made once, hidden, and
// shown modally by the main window's "帮助" button; closing only hides it, so it keeps its state for the next
// time.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(const ProgramFolders& folders, QWidget* parent = nullptr);

    // The usage text, one entry per line of the text box.
    static QStringList usageLines();
    // Where the user's files are kept, and, when installed, where the supplied sounds are: follows the usage
    // text after an empty line.
    static QStringList folderLines(const ProgramFolders& folders);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_placed = false;
};
