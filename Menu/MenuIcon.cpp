/*
 * Turns a frame number into an image file and gives that image an outline for the tray. The index
 * is wrapped into the frame count, made into a name and looked up in the folder. A missing frame
 * stays a null image throughout.
 */
#include "MenuIcon.h"

#include <QFile>
#include <QPainter>

namespace velora {

// A count below 1 becomes 1, which keeps the modulo in frameName() from dividing by zero.
MenuIcon::MenuIcon(QString bundle, int digits, QString name, int count)
    : bundle_(std::move(bundle)), digits_(digits), name_(std::move(name)), count_(count > 0 ? count : 1)
{
}

// With a count of 10, index 12 gives frame 2 and -1 gives 9.
QString MenuIcon::frameName(int index) const
{
    // A negative index counts back from the last frame.
    const int frame = ((index % count_) + count_) % count_;
    // Three digits turn 7 into "007"; a longer number is not cut.
    return name_ + QLatin1Char('_') + QString::number(frame).rightJustified(digits_, QLatin1Char('0'));
}

QImage MenuIcon::operator[](int index) const
{
    const QString base = bundle_ + QLatin1Char('/') + frameName(index);
    // The PNG wins where both files exist.
    for (const char* extension : {".png", ".svg"}) {
        const QString path = base + QLatin1String(extension);
        if (QFile::exists(path))
            return QImage(path);
    }
    return {};
}

QImage outlinedForTray(const QImage& frame)
{
    if (frame.isNull())
        return frame;
    // Two pixels of a 36-pixel frame stay about one after a tray scales it down to its bar.
    constexpr int radius = 2;
    const QColor light(0xf4, 0xf4, 0xf4);
    QImage halo = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&halo);
        // SourceIn keeps the drawing's alpha and replaces its colour, leaving a light silhouette.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(halo.rect(), light);
    }
    QImage shown(frame.size(), QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(frame.devicePixelRatio());
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    // The silhouette is stamped at the offsets within a disc: (2, 0) passes with 4, (2, 1) fails
    // with 5.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                painter.drawImage(dx, dy, halo);
    // The frame goes on last, so that the halo shows only around it.
    painter.drawImage(0, 0, frame);
    painter.end();
    return shown;
}

} // namespace velora
