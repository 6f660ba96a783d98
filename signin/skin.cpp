/*
 * Loads a skin style sheet from the program folder, makes its relative image paths absolute and
 * applies it to the whole application.
 */
#include "skin.h"

#include <QApplication>
#include <QFile>

bool applySkin(QApplication &app, const QString &programFolder, const QString &name)
{
    QFile file(programFolder + QStringLiteral("skin/") + name + QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString sheet = QString::fromUtf8(file.readAll());
    // Only the exact text url(skin/ is rewritten; with folder /opt/x/ it becomes url(/opt/x/skin/,
    // so the folder must end with a separator.
    sheet.replace(QStringLiteral("url(skin/"),
                  QStringLiteral("url(") + programFolder + QStringLiteral("skin/"));
    app.setStyleSheet(sheet);
    return true;
}
