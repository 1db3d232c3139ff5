#pragma once

#include "UI/ColoredImageView.h"
#include "UI/ColoredView.h"
#include "UI/ReactiveMouseTrackedButton.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <QWidget>

namespace velora {

// A link-like button over a coloured plate with a one-colour image: a resting look, a hover
// look while the pointer is over it, a pressed look while pressed. What a press does is set
// where the view is placed.
class ExploreRouteView : public QWidget {
    Q_OBJECT
public:
    static QColor restingImageColor() { return QColor(48, 49, 51); }
    static QColor accentColor() { return QColor(0, 118, 255); }

    explicit ExploreRouteView(QWidget* parent = nullptr);

    // Makes the view available to nibs under its name.
    static void registerNib();

    ReactiveMouseTrackedButton* button() const { return button_; }
    ColoredView* background() const { return background_; }
    ColoredImageView* imageView() const { return imageView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Look { resting, hover, pressed };
    void awakeFromNib();
    void applyLook(Look look);

    QPointer<ReactiveMouseTrackedButton> button_;
    QPointer<ColoredView> background_;
    QPointer<ColoredImageView> imageView_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
