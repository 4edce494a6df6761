#pragma once

#include "app/TForm1.h"
#include "app/TForm6.h"
#include "countdown/TForm5.h"

class QGuiApplication;

// The program's windows made and wired as the program runs them: the main window with its countdown screen
// and help window, the session guard, and "退出" ending the application. The program entry, the end-to-end
// driver and the latency benchmark all build the program through this, so they run the same wiring.
class ProgramWindows
{
public:
    ProgramWindows(QGuiApplication& app, const AppServices& services);

    TForm1 form1;
    TForm5 form5;
    TForm6 form6;
};
