#include "countdown/TextFitter.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Fonts stop growing long before this; it only guards against a font engine that caps sizes.
constexpr int MaxPointSize = 4000;

bool within(const QSize& extent, const FitBounds& bounds)
{
    return extent.width() < bounds.width && extent.height() < bounds.height;
}

} // namespace

QSize textExtent(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    return metrics
        .boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text.isEmpty() ? QStringLiteral(" ") : text)
        .size();
}

int TextFitter::fit(const QFont& font, const QString& text, int step, FitBounds bounds)
{
    Q_ASSERT(step > 0);
    const QString key
        = QStringLiteral("%1|%2|%3|%4|").arg(font.key()).arg(step).arg(bounds.width).arg(bounds.height)
        + text;
    const auto cached = m_sizes.constFind(key);
    if (cached != m_sizes.constEnd())
        return *cached;

    const int start = font.pointSize();
    QFont sized = font;
    const auto fitsAt = [&](int size) {
        sized.setPointSize(size);
        return within(textExtent(sized, text), bounds);
    };

    // Every font size costs a font engine, and full-screen sizes are many steps away. Extents grow about
    // in proportion to the size, so start near the end and walk to it; each size the walk passes is
    // measured, so the result is the step-by-step loop's as long as a larger font never measures smaller.
    int size = start;
    const QSize startExtent = textExtent(font, text);
    if (within(startExtent, bounds)) {
        const double room = std::min(
            double(bounds.width) / startExtent.width(), double(bounds.height) / startExtent.height());
        const double steps
            = std::max(1.0, std::min((start * room - start) / step, double(MaxPointSize - start) / step));
        size = start + int(steps) * step;
        while (size < MaxPointSize && fitsAt(size))
            size += step;
        while (size - step > start && !fitsAt(size - step))
            size -= step;
    }
    m_sizes.insert(key, size);
    return size;
}

int TextFitter::largestWithin(const QFont& font, const QString& text, FitBounds bounds)
{
    QFont sized = font;
    sized.setPointSize(1);
    const QString key
        = QStringLiteral("largest|%1|%2|%3|").arg(sized.key()).arg(bounds.width).arg(bounds.height) + text;
    const auto cached = m_sizes.constFind(key);
    if (cached != m_sizes.constEnd())
        return *cached;

    // Extents grow with the size, so the sizes that fit are one run from the smallest up.
    int fits = 1;
    int tooLarge = MaxPointSize;
    while (tooLarge - fits > 1) {
        const int size = fits + (tooLarge - fits) / 2;
        sized.setPointSize(size);
        (within(textExtent(sized, text), bounds) ? fits : tooLarge) = size;
    }
    m_sizes.insert(key, fits);
    return fits;
}
