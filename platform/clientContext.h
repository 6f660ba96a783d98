#pragma once

#include "desktop.h"
#include "installKeys.h"
#include "prompts.h"

#include <QString>

// What every window of the client is given at construction instead of
// reaching for globals: the installation keys, the way to show messages, the
// desktop services and the program folder.
struct ClientContext
{
    InstallKeys keys;
    Prompts &prompts;
    Desktop &desktop;
    QString programFolder; // with a trailing "/"; pictures and programs live here

    QString programFile(const QString &relative) const { return programFolder + relative; }
};
