#pragma once

#include <QString>

class QWidget;

// The two file dialogs of export and import, behind an interface so that tests can answer them.
class TimetableDialogs
{
public:
    virtual ~TimetableDialogs() = default;
    // SaveDialog1: filter "配置文件 (*.ini)", proposing proposedName, no default extension, no overwrite
    // question. Returns the chosen name, empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& proposedName) = 0;
    // OpenDialog1: filters "配置文件 (*.ini)" and "所有文件 (*.*)", opening on lastName; the name need not
    // exist. Returns the chosen name, empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& lastName) = 0;
};

// Qt's own (non-native) file dialogs; they leave the working directory as it was.
class FileDialogs final : public TimetableDialogs
{
public:
    QString saveFileName(QWidget* parent, const QString& proposedName) override;
    QString openFileName(QWidget* parent, const QString& lastName) override;
};
