#pragma once

#include "platform/MessageService.h"

// Modal message boxes titled with the application title, one OK button, over the active window.
class MessageBoxService final : public MessageService
{
public:
    void inform(const QString& text) override;
    void error(const QString& text) override;
};
