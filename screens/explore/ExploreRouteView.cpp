/*
 * Turns pointer and button events into one of three looks of a plate and its image. awakeFromNib
 * merges hover, release and outside-press events into one stream of in and out, which picks
 * between the hover and resting looks, while a press inside sets the pressed look directly. Both
 * paths end in applyLook, and their subscriptions live as long as disposeBag_. The three children
 * fill the view, with the button made last so that it lies on top and gets the mouse.
 */
#include "ExploreRouteView.h"

#include "Rivulo/MouseEvent.h"
#include "kit/Nib.h"
#include "kit/NibLoading.h"
#include "Rivulo/MouseTracking.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

namespace velora {

ExploreRouteView::ExploreRouteView(QWidget* parent) : QWidget(parent)
{
    background_ = new ColoredView(this);
    background_->setObjectName(QStringLiteral("background"));
    background_->setCornerRadius(6);
    imageView_ = new ColoredImageView(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    button_ = new ReactiveMouseTrackedButton(this);
    button_->setObjectName(QStringLiteral("button"));
    // Has to follow the creation of the children: it subscribes to the button, and its first event
    // already colours the image and the plate.
    awakeFromNib();
}

void ExploreRouteView::registerNib()
{
    kit::NibRegistry::shared().registerNib(kit::unqualifiedClassName(staticMetaObject),
                                           [](QObject*) { return QList<QObject*>{new ExploreRouteView}; });
}

void ExploreRouteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : {static_cast<QWidget*>(background_.data()), static_cast<QWidget*>(imageView_.data()),
                           static_cast<QWidget*>(button_.data())})
        child->setGeometry(rect());
}

void ExploreRouteView::awakeFromNib()
{
    const auto highlight = rx::Binder<MouseEvent>(this, [](ExploreRouteView& view, MouseEvent event) {
        if (event == MouseEvent::in)
            view.applyLook(Look::hover);
        else if (event == MouseEvent::out)
            view.applyLook(Look::resting);
    });
    const auto upEvents = button_->mouseUpEvent().map([](ReactiveMouseTrackedButton::MouseUpEvent up) {
        return up == ReactiveMouseTrackedButton::MouseUpEvent::releasedInside ? MouseEvent::in : MouseEvent::out;
    });
    // startWith sends an out on subscription, so the view has its resting colours before the first
    // mouse event.
    rx::merge(mouseEvent(*this), button_->mouseDownOutside().map([](const kit::Event&) { return MouseEvent::out; }), upEvents)
        .startWith(MouseEvent::out)
        .subscribe(highlight)
        .disposed(disposeBag_);
    // The highlight binder reaches only the hover and resting looks, so a press is bound to
    // applyLook on its own.
    button_->mouseDownInside()
        .subscribe(rx::Binder<kit::Event>(this, [](ExploreRouteView& view, const kit::Event&) { view.applyLook(Look::pressed); }))
        .disposed(disposeBag_);
    button_->mouseUpInside().map([](const kit::Event&) { return MouseEvent::out; }).subscribe(highlight).disposed(disposeBag_);
}

// Each look sets both the image and the plate colour, so that any look can follow any other with
// nothing left over.
void ExploreRouteView::applyLook(Look look)
{
    switch (look) {
    case Look::resting:
        imageView_->setImageColor(restingImageColor());
        background_->setBackgroundColor(QColor(Qt::transparent));
        break;
    case Look::hover: {
        QColor tint = accentColor();
        tint.setAlphaF(0.1f);
        imageView_->setImageColor(accentColor());
        background_->setBackgroundColor(tint);
        break;
    }
    case Look::pressed:
        // The plate now has the full accent colour, in which the accent-coloured image of the
        // hover look would vanish.
        imageView_->setImageColor(Qt::white);
        background_->setBackgroundColor(accentColor());
        break;
    }
}

} // namespace velora
