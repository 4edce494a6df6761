#pragma once

#include <QString>

class QWidget;

// The reader's open and save dialogs for text files, behind an interface so that tests can answer them.
// Both return the chosen path, or an empty string when the user cancels.
class TextFileDialogs
{
public:
    virtual ~TextFileDialogs() = default;
    virtual QString openFile(QWidget* parent, const QString& proposedPath) = 0;
    virtual QString saveFile(QWidget* parent, const QString& proposedPath) = 0;
};

// Qt's file dialogs: no file-type filter, no default extension, the proposed file selected in its folder.
// A save replaces an existing file without asking, as the reader's own file is the usual target.
// Neither changes the working directory.
class QtTextFileDialogs final : public TextFileDialogs
{
public:
    QString openFile(QWidget* parent, const QString& proposedPath) override;
    QString saveFile(QWidget* parent, const QString& proposedPath) override;
};
