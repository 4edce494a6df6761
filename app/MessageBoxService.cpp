/*
 * Shows the program's messages as modal boxes, plain or critical; each call blocks until OK is
 * pressed.
 */
#include "app/MessageBoxService.h"

#include "platform/Branding.h"

#include <QApplication>
#include <QMessageBox>

namespace {

void show(QMessageBox::Icon icon, const QString& text)
{
    // With no active window the parent is null and the box stands on its own.
    QMessageBox box(icon, Branding::applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void MessageBoxService::inform(const QString& text)
{
    show(QMessageBox::NoIcon, text);
}

void MessageBoxService::error(const QString& text)
{
    show(QMessageBox::Critical, text);
}
