/*
 * Paints the label's text from a cached coverage mask. mask() finds or renders the mask for the
 * current text, font, pixel ratio and size, and paintEvent attaches the colour table of the
 * current foreground colour before drawing it.
 */
#include "countdown/LargeTextLabel.h"

#include <QPainter>

namespace {

// Enough for a minute of seconds at full-screen sizes; beyond it the masks are made afresh.
constexpr qsizetype MaskCacheBytes = 4 * 1024 * 1024;

QList<QRgb> coverageTable(const QColor& colour)
{
    QList<QRgb> table(256);
    // The index is the coverage and becomes alpha, so 0 is transparent and 255 the full colour.
    for (int coverage = 0; coverage < 256; ++coverage)
        table[coverage] = qRgba(colour.red(), colour.green(), colour.blue(), coverage);
    return table;
}

} // namespace

void LargeTextLabel::paintEvent(QPaintEvent* /*event*/)
{
    if (text().isEmpty())
        return;
    const QColor colour = palette().color(foregroundRole());
    if (colour != m_tableColour) {
        m_table = coverageTable(colour);
        m_tableColour = colour;
    }
    QImage& image = mask();
    image.setColorTable(m_table);
    QPainter(this).drawImage(QPointF(0, 0), image);
}

QImage& LargeTextLabel::mask()
{
    const qreal ratio = devicePixelRatioF();
    // The byte budget is checked before a new mask is added, so the cache can pass it by one mask
    // before it is emptied.
    if (font() != m_maskFont || ratio != m_maskRatio || m_maskBytes > MaskCacheBytes) {
        m_masks.clear();
        m_maskBytes = 0;
        m_maskFont = font();
        m_maskRatio = ratio;
    }
    QImage& image = m_masks[text()];
    // A label resized since its mask was made gets the mask rendered again at the new size.
    if (image.size() == size() * ratio)
        return image;

    m_maskBytes -= image.sizeInBytes();
    image = QImage(size() * ratio, QImage::Format_Alpha8);
    image.setDevicePixelRatio(ratio);
    image.fill(0);
    QPainter painter(&image);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect(), int(alignment()), text());
    painter.end();
    // The coverage bytes become colour indices.
    image.reinterpretAsFormat(QImage::Format_Indexed8);
    m_maskBytes += image.sizeInBytes();
    return image;
}
