/*
 * Paints a synthetic picture from a colour gradient, 3000 translucent ellipses and per-pixel
 * noise. One generator seeded by the caller drives both the shapes and the noise, so the order of
 * the draws is part of the result.
 */
#include "Photograph.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

namespace velora::bench {

QImage photograph(QSize size, int seed, QColor top, QColor bottom)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(seed);
    for (int i = 0; i < 3000; ++i) {
        painter.setPen(Qt::NoPen);
        // The opacity lies between 60 and 179, so shapes below still show through.
        painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256), 60 + random.bounded(120)));
        painter.drawEllipse(QPointF(random.bounded(size.width()), random.bounded(size.height())),
                            5 + random.bounded(200), 5 + random.bounded(120));
    }
    // Painting has to end before the pixels are edited directly.
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // From -8 to 8, the same for all three channels, so it changes brightness. A channel
            // at 250 with grain 8 is held at 255.
            const int grain = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

} // namespace velora::bench
