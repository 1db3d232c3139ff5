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
    setRange(0, kSteps);
    setPageStep(kSteps / 10);
    setSingleStep(kSteps / 100);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
        if (!userInput_)
            return;
        value_ = min_ + (max_ - min_) * position / kSteps;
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
    value_ = max_ > min_ ? std::clamp(value, min_, max_) : min_;
    const int position = max_ > min_ ? int(std::lround((value_ - min_) / (max_ - min_) * kSteps)) : 0;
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
