#pragma once

#include <QString>

// Modal message boxes titled with the application title and one OK button.
// The window implementation lives in app/; tests use a recording fake.
class MessageService
{
public:
    virtual ~MessageService() = default;
    // The program's own fixed Chinese messages ("只能输入数字！" ...).
    virtual void inform(const QString& text) = 0;
    // A failure's own text in the platform's error box ("Unable to write to ...").
    virtual void error(const QString& text) = 0;
};
