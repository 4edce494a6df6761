// A start of the program reduced to its one-copy check, for the tests to run as separate processes:
//   instance_holder <folder>
// prints "owner" and stays, printing "front" for each request to come to the front, or prints "refused",
// asks the owner to come to the front and ends.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.claim()) {
        std::puts("refused");
        std::fflush(stdout);
        return instance.askRunningCopyToFront() ? 0 : 1;
    }
    QObject::connect(&instance, &SingleInstance::frontRequested, [] {
        std::puts("front");
        std::fflush(stdout);
    });
    std::puts("owner");
    std::fflush(stdout);
    return app.exec();
}
