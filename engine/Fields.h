#pragma once

#include <QString>

// The main window's public fields: the state every window reads and writes. Names are the program's own.
struct BroadcastFields
{
    QString schoolname;
    int nsound = 0;
    int exammode = 0;
    int totalnum = 0;

    // Offsets in minutes: n1, n2, n3, n8 before the start, n4 after it (Announcement 7), n5 before the end.
    int n1 = 0, n2 = 0, n3 = 0, n4 = 0, n5 = 0, n8 = 0;
    bool f1 = false, f2 = false, f3 = false, f4 = false, f5 = false, f8 = false;
    QString str01, str02, str03, str04, str05, str06, str07, str08;
    bool fringing = false;

    QString s0, s00; // bell and whistle
    QString s1, s2, s3, s4, s5, s6, s7, s8;
    bool ftts = false;
    bool fttsright = false;

    // Scheduler outputs, read by the countdown screen.
    QString subject;
    QString sabc;
    int timenow1 = 0;
    int totaltime = 0;
    int begintime = 0, endtime = 0, dbegintime = 0, dendtime = 0;

    static constexpr int None = 10000;

    // Announcement n (1..8): its text and its file name in the selected voice set.
    const QString& text(int n) const;
    QString& text(int n);
    const QString& file(int n) const;
    QString& file(int n);
};
