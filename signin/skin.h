#pragma once

#include <QString>

class QApplication;

// Applies the named skin, a Qt style sheet "skin/<name>.qss" in the program
// folder, to every window. Image paths inside it ("url(skin/...)") are made
// absolute so the sheet does not depend on the working folder. Returns false
// when the skin file cannot be read (the windows then keep the plain style).
bool applySkin(QApplication &app, const QString &programFolder,
               const QString &name = QStringLiteral("MetroUI"));
