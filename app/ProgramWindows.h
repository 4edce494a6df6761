#pragma once

#include "app/AppServices.h"
#include "app/TForm1.h"
#include "app/TForm6.h"
#include "countdown/TForm5.h"
#include "engine/ExamRun.h"
#include "journal/Journal.h"
#include "journal/JournalWindow.h"
#include "plan/PlanWindow.h"
#include "plan/PreflightRun.h"
#include "platform/IniFile.h"
#include "rooms/RoomScreenWindow.h"
#include "rooms/RoomService.h"

class MessageService;
class QGuiApplication;
class SingleInstance;

// The application's names as the system sees them. Every window sets its own caption, which the window
// manager shows exactly as set.
void nameApplication();

// Makes this start the user's only running copy of the program. When a copy runs already, tells the user so,
// asks that copy to bring its window to the front and returns false: the caller then ends without setting
// anything up.
bool claimOnlyCopy(SingleInstance& instance, MessageService& messages);

// The program made and wired as it runs: the exam run and its journal, and the windows that show them (the
// main window with its countdown screen, help window, journal window and plan window), the check at "启动",
// the session guard, and "退出" ending the application. The program entry and the end-to-end driver build the
// program through this, so they run the same wiring.
class ProgramWindows
{
public:
    ProgramWindows(QGuiApplication& app, const AppServices& services);

    // A later start of the program brings the main window to the front, out of the taskbar if minimised.
    void answerLaterStarts(SingleInstance& instance);

    ExamRun run;
    Journal journal;
    TForm1 form1;
    TForm5 form5;
    TForm6 form6;
    JournalWindow journalWindow;
    PlanWindow planWindow;
    // The pre-flight check each "启动" makes: one message of what failed or needs a look; the run goes on.
    PreflightRun startCheck;
    // The room screens, served from the start when auto.ini says so.
    IniFile settings;
    RoomService rooms;
    RoomScreenWindow roomScreenWindow;

private:
    static void bringToFront(QWidget& window);
};
