#pragma once

#include "prompts.h"

#include <QList>
#include <QStringList>

// Test double for Prompts: records every text shown and answers questions from
// a script (Closed when the script is used up).
class ScriptedPrompts : public Prompts
{
public:
    struct Shown
    {
        QString text;
        Kind kind;
        bool question;
    };

    QList<Answer> answers;
    QList<Shown> shown;

    void tell(const QString &text, Kind kind = Kind::Information) override
    {
        shown.append({text, kind, false});
    }
    Answer ask(const QString &text) override
    {
        shown.append({text, Kind::Information, true});
        return answers.isEmpty() ? Answer::Closed : answers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
    QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
};
