#include "Image.h"

#include "resources/Resources.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>

namespace velora::kit {

namespace {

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
        QPixmap shape = stencil_.pixmap(size, scale, QIcon::Normal, state);
        if (shape.isNull())
            return shape;
        QPainter painter(&shape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = color_;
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

} // namespace

QIcon imageNamed(const QString& name)
{
    resources::load();
    // A name is a plain file name: no path may step out of the images.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    for (const char* extension : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(extension);
        if (!QFile::exists(path))
            continue;
        QIcon icon(path);
        const QString dense = QStringLiteral(":/images/") + name + QStringLiteral("@2x") + QLatin1String(extension);
        if (QFile::exists(dense))
            icon.addFile(dense);
        return icon;
    }
    return {};
}

QIcon tinted(const QIcon& stencil, const QColor& color)
{
    if (stencil.isNull())
        return {};
    return QIcon(new TintEngine(stencil, color));
}

} // namespace velora::kit
