#pragma once

#include <QString>

// The value ini_writer stores with its n-th write: Chinese (two bytes each in GBK) of a length that changes
// from write to write, so that the files of two writes differ in size and a half-written one shows.
inline QString iniWriterValue(int n)
{
    return QString::number(n) + QLatin1Char(':') + QString((n * 7919) % 2000 + 1, QChar(u'考'))
        + QLatin1Char(':') + QString::number(n);
}
