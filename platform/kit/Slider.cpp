/*
 * Shows a range of doubles on an integer QSlider while keeping the exact double beside it. The
 * input handlers run the base class inside byUser, which raises a flag; only with that flag up
 * does the valueChanged handler turn the position back into a double, emit valueEdited and send
 * the action. Changes to the bounds or the tick marks end in setDoubleValue, which places the
 * slider again from the stored double.
 */
#include "Slider.h"

#include <algorithm>
#include <cmath>

namespace velora::kit {

namespace {
// Qt sliders count in integers: the range maps onto this many steps.
constexpr int kSteps = 10000;
}

Slider::Slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent), Control(static_cast<QObject&>(*this))
{
    setSteps();
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
        if (!userInput_)
            return;
        // With a range of 0 to 2 and 10000 steps, position 2500 gives 0.5.
        value_ = min_ + (max_ - min_) * position / maximum();
        emit valueEdited(value_);
        sendAction();
    });
}

template<class F>
void Slider::byUser(F&& handle)
{
    userInput_ = true;
    handle();
    userInput_ = false;
}

void Slider::setSteps()
{
    const bool ticks = tickMarks_ >= 2;
    // Four tick marks make 3 gaps: 9999 steps with a tick every 3333, or just 3 steps when only
    // tick values count.
    const int gaps = ticks ? tickMarks_ - 1 : 1;
    // Positions that fall on every tick mark: one per tick mark where only those count.
    const int steps = ticks && tickMarkValuesOnly_ ? gaps : gaps * (kSteps / gaps);
    // A smaller range can move the position and signal a change. With the flag down that leaves
    // value_ alone, so the last line can place it afresh.
    setRange(0, steps);
    setSingleStep(std::max(1, steps / 100));
    setPageStep(std::max(1, steps / 10));
    setTickInterval(steps / gaps);
    setTickPosition(ticks ? QSlider::TicksBelow : QSlider::NoTicks);
    setDoubleValue(value_);
}

void Slider::setNumberOfTickMarks(int count)
{
    tickMarks_ = std::max(0, count);
    setSteps();
}

void Slider::setAllowsTickMarkValuesOnly(bool only)
{
    tickMarkValuesOnly_ = only;
    setSteps();
}

void Slider::setMinValue(double value)
{
    min_ = value;
    setDoubleValue(value_);
}

void Slider::setMaxValue(double value)
{
    max_ = value;
    setDoubleValue(value_);
}

double Slider::doubleValue() const
{
    return value_;
}

void Slider::setDoubleValue(double value)
{
    // An empty or inverted range gives the minimum at position 0, which avoids a division by zero
    // and a clamp with crossed bounds.
    value_ = max_ > min_ ? std::clamp(value, min_, max_) : min_;
    const int position = max_ > min_ ? int(std::lround((value_ - min_) / (max_ - min_) * maximum())) : 0;
    // Five tick marks over 0 to 1 turn 0.3 into position 1 of 4, hence 0.25. Otherwise the exact
    // value stays, not the rounded position.
    if (tickMarks_ >= 2 && tickMarkValuesOnly_ && max_ > min_)
        value_ = min_ + (max_ - min_) * position / maximum();
    setValue(position);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    byUser([&] { QSlider::mousePressEvent(event); });
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    byUser([&] { QSlider::mouseMoveEvent(event); });
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    byUser([&] { QSlider::mouseReleaseEvent(event); });
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    byUser([&] { QSlider::keyPressEvent(event); });
}

void Slider::wheelEvent(QWheelEvent* event)
{
    byUser([&] { QSlider::wheelEvent(event); });
}

rx::ControlProperty<double> Slider::valueProperty()
{
    return rx::controlProperty(
        this, &Slider::valueEdited, [](Slider& slider) { return slider.doubleValue(); },
        [](Slider& slider, double value) { slider.setDoubleValue(value); });
}

} // namespace velora::kit
