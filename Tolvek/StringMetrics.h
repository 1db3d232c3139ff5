#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Text measurement. Of a string's drawing attributes only the font changes its size, so the
// font stands for them.
namespace velora {

// The size the string takes drawn on one line.
QSizeF sizeWithAttributes(const QString& text, const QFont& font);

// The string's bounding rectangle in an unbounded area, lines spaced with the font's leading,
// placed at the origin.
QRectF opticalBoundingRect(const QString& text, const QFont& font);

} // namespace velora
