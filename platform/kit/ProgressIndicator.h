#pragma once

#include "rx/Disposable.h"

#include <QWidget>

namespace velora::kit {

// A spinning activity indicator. It turns on the main scheduler's time, so tests drive it on
// virtual time.
class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);
    ~ProgressIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Hidden while stopped unless set.
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool displayed);
    // Twelfths of a turn made so far.
    int phase() const { return phase_; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startTicks();

    bool animating_ = false;
    bool displayedWhenStopped_ = false;
    int phase_ = 0;
    rx::Disposable ticks_;
};

} // namespace velora::kit
