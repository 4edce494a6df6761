// Writes auto.ini through IniFile again and again, as the program saves its settings, until it is killed:
// write n stores iniWriterValue(n) under [info] "schoolname", then "n" is printed on its own line.
// tst_interruptedwrite kills it at random moments and checks what it left.
//
//   ini_writer <path of auto.ini>

#include "e2e/IniWriterValue.h"
#include "platform/IniFile.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    IniFile ini(QString::fromLocal8Bit(argv[1]));
    for (int n = 1;; ++n) {
        ini.writeString(QStringLiteral("info"), QStringLiteral("schoolname"), iniWriterValue(n));
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
