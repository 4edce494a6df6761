// Times a simulated exam week (four exams a day) through the exam run's minute scheduler and announcement
// queue with fake audio, ticking every second of the simulated clock as the real timer does:
//   week_simulation_ms: <wall time of the week>    week_sounds: <sounds started>
#include "soak/WeekSimulation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WeekSimulation week;
    week.start();
    QElapsedTimer timer;
    timer.start();
    week.run(7, 1, 3);
    const qint64 elapsed = timer.elapsed();
    std::printf("week_simulation_ms: %lld\n", static_cast<long long>(elapsed));
    std::printf("week_sounds: %lld\n", static_cast<long long>(week.sounded.size()));
    return 0;
}
