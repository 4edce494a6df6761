/*
 * Sets up Qt's non-native file dialog for saving or opening timetable files and runs it through
 * runDialog. runDialog restores the working directory afterwards and returns the first chosen
 * path, or an empty string.
 */
#include "timetable/TimetableDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace {

QString runDialog(QFileDialog& dialog, const QString& fileName)
{
    // The sound files are found through the working directory; keep it whatever the dialog does.
    const QString workingDir = QDir::currentPath();
    // AnyFile lets the open dialog return a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The directory is restored before the result is checked, so a cancelled dialog also leaves it
    // as it was.
    QDir::setCurrent(workingDir);
    if (!accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString FileDialogs::saveFileName(QWidget* parent, const QString& proposedName)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With no overwrite question, choosing an existing file returns it at once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("配置文件 (*.ini)"));
    return runDialog(dialog, proposedName);
}

QString FileDialogs::openFileName(QWidget* parent, const QString& lastName)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // "*": "*.*" would hide the files whose names have no dot.
    dialog.setNameFilters({ QStringLiteral("配置文件 (*.ini)"), QStringLiteral("所有文件 (*)") });
    return runDialog(dialog, lastName);
}
