#include "ProgressIndicator.h"

#include "rx/Schedulers.h"

#include <QPainter>
#include <QPointer>
#include <chrono>

namespace velora::kit {

namespace {
constexpr int kSpokes = 12;
constexpr std::chrono::milliseconds kTick{1000 / kSpokes};
} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ProgressIndicator::~ProgressIndicator()
{
    ticks_.dispose();
}

void ProgressIndicator::startAnimation()
{
    if (animating_)
        return;
    animating_ = true;
    if (isVisible())
        startTicks();
    update();
}

// Turns only while it can be seen: a spinner left running in a closed window wakes nobody.
void ProgressIndicator::startTicks()
{
    ticks_.dispose();
    ticks_ = rx::schedulePeriodic(rx::Schedulers::main(), kTick, kTick, [self = QPointer<ProgressIndicator>(this)] {
        if (!self)
            return;
        self->phase_ = (self->phase_ + 1) % kSpokes;
        // Under an opaque view none of it shows: the window is not drawn again for it.
        if (!self->visibleRegion().isEmpty())
            self->update();
    });
}

void ProgressIndicator::showEvent(QShowEvent*)
{
    if (animating_)
        startTicks();
}

void ProgressIndicator::hideEvent(QHideEvent*)
{
    ticks_.dispose();
}

void ProgressIndicator::stopAnimation()
{
    if (!animating_)
        return;
    animating_ = false;
    ticks_.dispose();
    update();
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed)
{
    displayedWhenStopped_ = displayed;
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!animating_ && !displayedWhenStopped_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(rect().center());
    QColor color = palette().color(QPalette::WindowText);
    QPen pen(color, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is the darkest; the others fade behind it.
        const int age = (phase_ - i + kSpokes) % kSpokes;
        color.setAlphaF(animating_ ? 1.0 - 0.75 * age / kSpokes : 0.35);
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace velora::kit
