#pragma once

#include <QString>

// Every message box of the client goes through this interface: the windows
// implement it with message boxes, tests with a scripted answerer, so each
// branch (Yes, No, closed) can be exercised without a screen.
class Prompts
{
public:
    enum class Kind { Information, Error };
    enum class Answer { Yes, No, Closed };

    virtual ~Prompts() = default;

    // A plain message with an OK button.
    virtual void tell(const QString &text, Kind kind = Kind::Information) = 0;
    // A question with Yes and No buttons; closing the box answers Closed.
    virtual Answer ask(const QString &text) = 0;
};
