#pragma once

#include "kit/Control.h"
#include "rx/qt/ControlProperty.h"

#include <QSlider>

namespace velora::kit {

// A slider over a range of doubles. The user's moves send the action while the value changes;
// values set by code send nothing. Tick marks split the range evenly, the first at the minimum
// and the last at the maximum; with tick-mark values only, the slider rests on them alone.
class Slider : public QSlider, public Control {
    Q_OBJECT
public:
    explicit Slider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    double minValue() const { return min_; }
    void setMinValue(double value);
    double maxValue() const { return max_; }
    void setMaxValue(double value);
    double doubleValue() const;
    // Kept within the range.
    void setDoubleValue(double value);

    int numberOfTickMarks() const { return tickMarks_; }
    // Fewer than two show none.
    void setNumberOfTickMarks(int count);
    bool allowsTickMarkValuesOnly() const { return tickMarkValuesOnly_; }
    // Takes effect with at least two tick marks; a value set by code goes to the closest one.
    void setAllowsTickMarkValuesOnly(bool only);

    // The value as a control property: the current one at subscription, then each user change.
    rx::ControlProperty<double> valueProperty();

signals:
    void valueEdited(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    template<class F>
    void byUser(F&& handle);
    // Spreads the integer positions of the underlying slider over the tick marks.
    void setSteps();

    double min_ = 0;
    double max_ = 1;
    double value_ = 0;
    int tickMarks_ = 0;
    bool tickMarkValuesOnly_ = false;
    bool userInput_ = false;
};

} // namespace velora::kit
