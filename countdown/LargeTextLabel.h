#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLabel>

// A label for very large text that changes colour every second. Glyphs of this size are beyond the font
// engine's glyph cache and would be filled from their outlines at every repaint. This label renders each
// text once into an 8-bit coverage mask whose colour table maps coverage to its colour, so a new colour
// costs a table of 256 entries and a repaint a single blend.
class LargeTextLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage& mask();

    // Masks by text, for one font and pixel ratio; the seconds cycle through sixty texts.
    QHash<QString, QImage> m_masks;
    qsizetype m_maskBytes = 0;
    QFont m_maskFont;
    qreal m_maskRatio = 0;
    QColor m_tableColour;
    QList<QRgb> m_table;
};
