/*
 * Shows prompts as modal Qt message boxes over the active window, or with no parent when none is
 * active, captioned with the application display name.
 */
#include "messageBoxPrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString caption()
{
    return QGuiApplication::applicationDisplayName();
}
} // namespace

void MessageBoxPrompts::tell(const QString &text, Kind kind)
{
    QWidget *parent = QApplication::activeWindow();
    if (kind == Kind::Error)
        QMessageBox::critical(parent, caption(), text);
    else
        QMessageBox::information(parent, caption(), text);
}

Prompts::Answer MessageBoxPrompts::ask(const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    const int r = box.exec();
    // Any result other than the Yes or No button, such as closing the box, counts as Closed.
    if (r == QMessageBox::Yes) return Answer::Yes;
    if (r == QMessageBox::No) return Answer::No;
    return Answer::Closed;
}
