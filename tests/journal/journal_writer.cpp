// Appends writerRecord(1), (2), ... to the journal in argv[1] until it is killed, saying each number once its
// line is on disk.
#include "Records.h"
#include "journal/Journal.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Journal journal(QString::fromLocal8Bit(argv[1]));
    for (int n = 1;; ++n) {
        journal.append(writerRecord(n));
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
