#pragma once

#include "kit/ScrollView.h"
#include "rx/DisposeBag.h"

#include <atomic>
#include <memory>

namespace velora {

namespace animation {
class DisplayLink;
}

class QAAboutCreditsClipView;

// Scrolls the credits upwards by itself, 20 pixels per second, from 3 seconds after its window
// becomes key until the window closes; a vertical touchpad swipe pushes them along meanwhile.
class QAAboutCreditsScrollView : public kit::ScrollView {
    Q_OBJECT
public:
    static constexpr double pointsPerSecond = 20;
    static constexpr std::chrono::seconds startDelay{3};

    explicit QAAboutCreditsScrollView(QWidget* parent = nullptr);
    ~QAAboutCreditsScrollView() override;

    QAAboutCreditsClipView* creditsClip() const;

    // The flag changes at once; the display link follows on the main queue, in order.
    bool autoscrollEnabled() const { return autoscrollEnabled_; }
    void setAutoscrollEnabled(bool enabled);
    bool isDisplayLinkRunning() const;

    // One step of `dt` seconds.
    void displayLinkTick(double dt);
    // Sizes the document to the width and two copies of the credits.
    void tile();

protected:
    void scrollWheel(const kit::WheelEvent& event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void windowDidBecomeKey();

    std::atomic<bool> autoscrollEnabled_{false};
    std::unique_ptr<animation::DisplayLink> displayLink_;
    double swipeStart_ = 0;
    double swipeDelta_ = 0;
    rx::DisposeBag bag_;
};

} // namespace velora
