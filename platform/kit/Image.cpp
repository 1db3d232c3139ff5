/*
 * Finds images by name among the program's resources, keeps them in one process-wide table, and
 * recolours stencils. A lookup goes through the table first and reads a file only on a miss; the
 * reverse lookup searches the same table, so it knows just the images handed out by name. Both
 * hold the table's mutex. Tinting wraps an icon in an engine that recolours each pixmap when it is
 * asked for.
 */
#include "Image.h"

#include "resources/Resources.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

namespace velora::kit {

namespace {

// Holds a stencil and a colour, and leaves the choice of sizes to the stencil, so a tinted image
// offers the same sizes as its source.
class TintEngine final : public QIconEngine {
public:
    TintEngine(QIcon stencil, QColor color) : stencil_(std::move(stencil)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shape = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, shape);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Asks for the Normal look even when disabled: the fading below is then the only change,
        // not added to a greyed pixmap.
        QPixmap shape = stencil_.pixmap(size, scale, QIcon::Normal, state);
        if (shape.isNull())
            return shape;
        QPainter painter(&shape);
        // SourceIn keeps the alpha already in the shape and takes the colour from the fill, so
        // soft edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = color_;
        // An opaque colour drops to alpha 0.4, one at 0.5 to 0.2.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        painter.fillRect(QRect(QPoint(0, 0), shape.size()), color);
        return shape;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return stencil_.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return stencil_.availableSizes(mode, state);
    }

    QIconEngine* clone() const override { return new TintEngine(stencil_, color_); }

private:
    QIcon stencil_;
    QColor color_;
};

// A drawing at its own size and at double size, so it has a natural size like a picture and
// stays sharp on dense screens.
QIcon fromDrawing(const QString& path)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!size.isValid())
            return {};
        // The size is set before reading so that a vector drawing is rendered at it, not enlarged
        // afterwards: a 24x24 drawing gives pixmaps of 24x24 and 48x48.
        reader.setScaledSize(size * scale);
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

struct NamedImages {
    QMutex mutex;
    QHash<QString, QIcon> byName;
};

NamedImages& namedImages()
{
    static NamedImages images;
    return images;
}

QIcon readImage(const QString& name)
{
    // Has to come before the first look at a ":/images/" path.
    resources::load();
    const QString base = QStringLiteral(":/images/") + name;
    if (QFile::exists(base + QStringLiteral(".svg")))
        return fromDrawing(base + QStringLiteral(".svg"));
    if (!QFile::exists(base + QStringLiteral(".png")))
        return {};
    QIcon icon(base + QStringLiteral(".png"));
    if (QFile::exists(base + QStringLiteral("@2x.png")))
        icon.addFile(base + QStringLiteral("@2x.png"));
    return icon;
}

} // namespace

QIcon imageNamed(const QString& name)
{
    // A name is a plain file name: no path may step out of the images.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    NamedImages& images = namedImages();
    // Held through the read as well, so two threads asking for one new name cannot both read it
    // and end up with different icons.
    const QMutexLocker lock(&images.mutex);
    const auto found = images.byName.constFind(name);
    if (found != images.byName.cend())
        return *found;
    QIcon icon = readImage(name);
    // A failed read is not kept, so that name is looked for again on the next call.
    if (!icon.isNull())
        images.byName.insert(name, icon);
    return icon;
}

QString imageName(const QIcon& image)
{
    if (image.isNull())
        return {};
    NamedImages& images = namedImages();
    const QMutexLocker lock(&images.mutex);
    // Copies of an icon share its cache key, while a tinted one has a new key and so no name.
    for (auto it = images.byName.cbegin(); it != images.byName.cend(); ++it)
        if (it->cacheKey() == image.cacheKey())
            return it.key();
    return {};
}

QIcon tinted(const QIcon& stencil, const QColor& color)
{
    if (stencil.isNull())
        return {};
    return QIcon(new TintEngine(stencil, color));
}

} // namespace velora::kit
