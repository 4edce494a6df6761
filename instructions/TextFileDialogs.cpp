/*
 * Implements both Qt-backed file choosers through one helper that differs only in accept mode and
 * object name.
 */
#include "instructions/TextFileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

QString choose(
    QWidget* parent, const QString& name, QFileDialog::AcceptMode mode, const QString& proposedPath)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(name);
    dialog.setAcceptMode(mode);
    // Opening requires an existing file; saving accepts any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo proposed(proposedPath);
    // The dialog starts in the proposed file's folder with its name preselected.
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    // Cancel, or acceptance with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString QtTextFileDialogs::openFile(QWidget* parent, const QString& proposedPath)
{
    return choose(parent, QStringLiteral("OpenTextFileDialog1"), QFileDialog::AcceptOpen, proposedPath);
}

QString QtTextFileDialogs::saveFile(QWidget* parent, const QString& proposedPath)
{
    return choose(parent, QStringLiteral("SaveTextFileDialog1"), QFileDialog::AcceptSave, proposedPath);
}
