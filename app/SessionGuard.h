#pragma once

class MessageService;
class QGuiApplication;

// Refuses every log-off or shutdown request of the desktop session for as long as the program is open.
void installSessionGuard(QGuiApplication& app, MessageService& messages);
