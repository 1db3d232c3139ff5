#include "player/DesktopImageWindow.h"

#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "desktop/RootBacked.h"
#include "kit/Layer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace velora {

namespace {

// The centred part of `image` that fills `target` keeping its aspect ratio.
QRectF filledSource(const QSize& image, const QSize& target)
{
    const double scale = std::max(double(target.width()) / image.width(), double(target.height()) / image.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    return {QPointF((image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2), visible};
}

void drawFilled(QPainter& painter, const QRect& target, const QImage& image)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (image.size() == target.size())
        painter.drawImage(target.topLeft(), image);
    else
        painter.drawImage(QRectF(target), image, filledSource(image.size(), target.size()));
}

const QString fadeKey = QStringLiteral("contents");

} // namespace

// Draws the picture, and while a fade runs the next one over it at the fade layer's opacity:
// one blend per frame.
class DesktopImageWindow::ContentView : public QWidget {
public:
    explicit ContentView(QWidget* parent) : QWidget(parent), fadeLayer_(new kit::Layer(this))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(fadeLayer_, &kit::Layer::changed, this, qOverload<>(&QWidget::update));
    }

    void setImage(const QImage& image)
    {
        animation::remove(*fadeLayer_, fadeKey);
        image_ = image;
        next_ = QImage();
        update();
    }

    void fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction& timing,
              std::function<void()> completion)
    {
        animation::remove(*fadeLayer_, fadeKey);
        next_ = to;
        fadeLayer_->setOpacity(0);
        auto animation = std::make_shared<animation::BasicAnimation>(QString::fromLatin1(animation::properties::layerOpacity));
        animation->setFromValue(0.0);
        animation->setToValue(1.0);
        animation->setDuration(duration);
        animation->setTimingFunction(timing);
        animation->setCompletion([this, completion = std::move(completion)](bool finished) {
            if (finished) {
                image_ = next_;
                next_ = QImage();
                update();
            }
            if (completion)
                completion();
        });
        animation::add(*fadeLayer_, fadeKey, animation);
    }

    void finishFade()
    {
        if (next_.isNull())
            return;
        image_ = next_;
        next_ = QImage();
        update();
        animation::remove(*fadeLayer_, fadeKey);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        drawFilled(painter, rect(), image_);
        if (!next_.isNull()) {
            painter.setOpacity(fadeLayer_->opacity());
            drawFilled(painter, rect(), next_);
        }
    }

private:
    kit::Layer* fadeLayer_;
    QImage image_;
    QImage next_;
};

DesktopImageWindow::DesktopImageWindow(const QImage& image, const std::optional<desktop::Screen>& screen)
    : kit::Window(QRect(QPoint(), screen ? screen->frame().size() : QSize()), Borderless,
                  screen ? screen->qscreen() : nullptr)
{
    // Opaque: the picture fills the whole window, and a translucent (32-bit) window costs a
    // noticeable part of a change to create on X11.
    setLevel(kit::WindowLevel::BelowDesktop);
    setHasShadow(false);
    setIgnoresMouseEvents(true);
    // Without the window manager's say the window can stay below every other one.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        setWindowFlag(Qt::X11BypassWindowManagerHint);
    content_ = new ContentView(this);
    setContentView(content_);
    content_->setImage(image);
}

void DesktopImageWindow::setup(const QImage& image)
{
    content_->setImage(image);
}

void DesktopImageWindow::orderFront()
{
    show();
    // A screen resized under a fade shows the desktop's picture there, not black, until the
    // window paints again.
    desktop::backWithRoot(winId());
    lower();
}

void DesktopImageWindow::fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction& timing,
                              std::function<void()> completion)
{
    content_->fade(to, duration, timing, std::move(completion));
}

void DesktopImageWindow::finishFade()
{
    content_->finishFade();
}

QImage DesktopImageWindow::grabContents(const QSize& size) const
{
    return content_->grab().toImage().scaled(size).convertToFormat(QImage::Format_RGB32);
}

} // namespace velora
