#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/Disposable.h"
#include "rx/qt/Binder.h"

#include <QPointer>
#include <QWidget>

namespace velora {

namespace kit {
class ImageView;
}

// The picture behind a scrolling screen: it fills a box as wide as the view and 30 % taller,
// in aspect fill, and the box rises as the content scrolls, by the scroll position times the
// part of the box that does not fit.
class ParallaxImageBackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr double overhang = 0.3;

    explicit ParallaxImageBackgroundView(QWidget* parent = nullptr);
    ~ParallaxImageBackgroundView() override;

    rx::Binder<ComponentModel> componentModel();
    // The vertical content offset over the content height; NaN reads as 0, the rest is
    // clamped to 0...1.
    void setScrollPosition(double position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void load();

    QPointer<kit::ImageView> picture_;
    std::optional<ComponentModel> model_;
    rx::Disposable loading_;
    QSize loadedSize_;
    double position_ = 0;
};

} // namespace velora
