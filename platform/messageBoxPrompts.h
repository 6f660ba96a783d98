#pragma once

#include "prompts.h"

// Prompts shown as modal message boxes over the active window, captioned with
// the application's title.
class MessageBoxPrompts : public Prompts
{
public:
    void tell(const QString &text, Kind kind = Kind::Information) override;
    Answer ask(const QString &text) override;
};
