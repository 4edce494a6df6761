#pragma once

#include "engine/Fields.h"

#include <QColor>
#include <QLocale>
#include <QString>

class QRandomGenerator;

// Rounds to the nearest integer, ties to even.
int roundHalfEven(double value);

// The day summary as the screen shows it: the scheduler separates lines with carriage returns.
QString summaryLines(const QString& subject);

// The digits' colours. Each channel walks by its step every second and turns back at the ends of 64…128,
// so the colours swing between about 62 and 130.
class ColourAnimation
{
public:
    struct Channel
    {
        int value = 0;
        int step = 0;
    };

    // Every channel gets a fresh value in 64…127 and a step of −2 or −1.
    void draw(QRandomGenerator& random);
    void step();

    QColor digits() const { return QColor(red.value, green.value, blue.value); }
    QColor shadow() const { return QColor(blue.value, red.value, green.value); }
    // The shadow rotates the other way until the first step.
    QColor firstShadow() const { return QColor(green.value, blue.value, red.value); }
    QColor caption() const;

    Channel red;
    Channel green;
    Channel blue;
};

enum class CountdownMode { ExamInProgress, NextExam, DayOver };

// Everything one refresh shows, apart from positions.
struct CountdownView
{
    CountdownMode mode = CountdownMode::DayOver;
    QString summary; // Label6
    QString caption; // Label3
    QString digits; // Label2 and Label21
    QString seconds; // Label4
    QString percent; // Label9
    bool percentVisible = false;
    // The bar covers barPart / barWhole of the right panel's width, at most all of it.
    qint64 barPart = 1;
    qint64 barWhole = 1;
    QColor barColour;

    int barWidth(int panelWidth) const { return roundHalfEven(double(panelWidth) * barPart / barWhole); }
};

// The countdown screen's one-second refresh: which countdown runs, how much is left and how it reads.
// The remaining time never shows below zero and the fraction stays within 0…1, so the bar never outgrows
// its panel, its colour never wraps and the percentage never passes 100%.
class CountdownRefresh
{
public:
    explicit CountdownRefresh(QLocale locale = QLocale());

    // secondOfDay: the local time of day in whole seconds. Steps the colours unless the day is over.
    CountdownView refresh(const BroadcastFields& fields, int secondOfDay);

    ColourAnimation& colours() { return m_colours; }
    const ColourAnimation& colours() const { return m_colours; }

    static CountdownMode mode(const BroadcastFields& fields);
    // The second of day the countdown of this mode runs to: the exam's end or the next start (0 when the day
    // is over).
    static qint64 targetSecond(const BroadcastFields& fields);
    // The seconds the progress bar stands for: the exam's length, or 100 for an exam of no length.
    static qint64 wholeSeconds(int totaltime);
    // The next start's caption turns to "即将开考" at this many seconds left.
    static constexpr qint64 SoonSeconds = 600;

    static const QString& captionExamEnds();
    static const QString& captionNextExam();
    static const QString& captionExamSoon();
    static const QString& captionDayOver();

private:
    void showProgress(CountdownView& view, qint64 remaining, int totaltime) const;

    QLocale m_locale;
    ColourAnimation m_colours;
};
