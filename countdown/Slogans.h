#pragma once

#include <QColor>
#include <QStringList>

class QRandomGenerator;

namespace Slogans {

// The slogans of the bottom panel (the hidden list ListBox1), in their fixed order. Repeated entries come up
// more often.
const QStringList& all();

// A uniformly drawn entry.
QString draw(QRandomGenerator& random);

// A dark colour: red, green and blue drawn in this order, each 0…127.
QColor drawColour(QRandomGenerator& random);

} // namespace Slogans
