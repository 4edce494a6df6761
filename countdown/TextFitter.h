#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>

#include <limits>

// The size a label takes when it sizes itself to its text. An empty text still takes one line's height,
// measured as a blank.
QSize textExtent(const QFont& font, const QString& text);

// Exclusive limits for a text's extent; unlimited by default.
struct FitBounds
{
    int width = std::numeric_limits<int>::max();
    int height = std::numeric_limits<int>::max();
};

// Grows a font step by step while its text stays within bounds. A font that already meets a bound keeps
// its size; otherwise the result is the first size that meets one. Results are remembered by font, text,
// step and bounds, so showing the screen again costs no measuring.
class TextFitter
{
public:
    int fit(const QFont& font, const QString& text, int step, FitBounds bounds);
    // The largest size, from 1 point up, at which the text stays within bounds, whatever the font's size is
    // now.
    int largestWithin(const QFont& font, const QString& text, FitBounds bounds);

private:
    QHash<QString, int> m_sizes;
};
