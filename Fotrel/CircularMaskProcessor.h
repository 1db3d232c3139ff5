#pragma once

#include "ImageProcessor.h"

namespace velora {

// Keeps the ellipse inscribed in the picture (a circle for a square one); the rest turns
// transparent.
class CircularMaskProcessor final : public ImageProcessor {
public:
    QString cacheKey() const override { return QStringLiteral("circled"); }
    QImage process(const QImage& image) const override;
};

} // namespace velora
