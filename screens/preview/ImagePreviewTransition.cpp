// The slide from one picture to the next.

#include "Compendo/ComponentImageView.h"
#include "ImagePreviewOutlets.h"
#include "SlideDirection.h"
#include "UI/ActivityIndicator.h"
#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"

#include <QPointer>

namespace velora {

namespace {

// A null on either side counts as different, even when both are null.
bool sameItem(const ImagePreviewViewModel::ItemPtr& a, const ImagePreviewViewModel::ItemPtr& b)
{
    return a && b && a->id() == b->id();
}

std::shared_ptr<animation::BasicAnimation> frameAnimation(const QRect& to)
{
    auto slide = std::make_shared<animation::BasicAnimation>(QString::fromLatin1(animation::properties::viewFrame));
    slide->setToValue(QRectF(to));
    return slide;
}

} // namespace

// Chooses between doing nothing, laying the three pictures out at once and sliding. A missing item
// or neighbour ends the call early, since all three views need a picture.
void ImagePreviewViewController::showItems(const ItemPtr& next, const Neighbors& neighbors)
{
    const auto& [left, right] = neighbors;
    if (!next || !left || !right)
        return;
    // Items are told apart by id: after the collection changed an index may name another image.
    if (sameItem(currentItem_, next)) {
        // The picture stays, but a neighbour may have changed; then the side views need new
        // models. With the same neighbours nothing is touched.
        if (!sameItem(leftItem_, left) || !sameItem(rightItem_, right))
            placeAnew(next, left, right);
        return;
    }
    d_->activityIndicator->start();
    if (!currentItem_) {
        placeAnew(next, left, right);
        return;
    }
    const SlideDirection direction = slideDirection(next->location(), next->index(), currentItem_->location(), currentItem_->index());
    const bool backward = direction == SlideDirection::left;
    // Only the neighbour on show may slide in; any other picture is laid out at once.
    if (!sameItem(backward ? leftItem_ : rightItem_, next)) {
        placeAnew(next, left, right);
        return;
    }
    auto& views = d_->imageViews;
    const int width = d_->imageContainer->rect().width();
    // With a container 800 wide, going forward gives offset 800: the outgoing picture moves from x
    // 0 to -800 while the incoming one moves from 800 to 0. Going backward gives -800 and mirrors
    // both moves.
    const int offset = backward ? -width : width;
    ComponentImageView* outgoing = views[1];
    ComponentImageView* incoming = backward ? views[0] : views[2];
    const QRect middle = outgoing->geometry();
    auto leave = frameAnimation(middle.translated(-offset, 0));
    auto arrive = frameAnimation(middle);
    // Announced before the animations start; completeSlide sends the matching false at the end.
    viewModel_->animatingPipe().in.onNext(true);
    // Only the arriving picture carries the completion, so the views are rotated once per slide.
    // The QPointer covers a controller destroyed meanwhile, and the items are captured by value to
    // outlive this call.
    arrive->setCompletion([self = QPointer<ImagePreviewViewController>(this), next, left, right, offset, backward](bool) {
        if (self)
            self->completeSlide(next, left, right, offset, backward);
    });
    animation::add(*outgoing, QStringLiteral("slide"), leave);
    animation::add(*incoming, QStringLiteral("slide"), arrive);
}

// Reuses the three existing views: each gets a new model and its resting place, one container
// width apart.
void ImagePreviewViewController::placeAnew(const ItemPtr& current, const ItemPtr& left, const ItemPtr& right)
{
    currentItem_ = current;
    leftItem_ = left;
    rightItem_ = right;
    auto& views = d_->imageViews;
    QWidget& container = *d_->imageContainer;
    const QRect bounds = container.rect();
    views[0]->componentModel().onNext(left->componentModel());
    views[2]->componentModel().onNext(right->componentModel());
    views[1]->componentModel().onNext(current->componentModel());
    views[1]->setGeometry(bounds);
    views[2]->setGeometry(bounds.translated(bounds.width(), 0));
    views[0]->setGeometry(bounds.translated(-bounds.width(), 0));
    // The middle view is raised last and so ends on top of its neighbours.
    for (int position : {0, 2, 1}) {
        ComponentImageView* view = views[std::size_t(position)];
        view->show();
        view->raise();
    }
}

// Rotates the views after a slide, so that the arrived picture becomes index 1 and a new view
// takes the free side.
void ImagePreviewViewController::completeSlide(const ItemPtr& current, const ItemPtr& left, const ItemPtr& right,
                                               int offset, bool backward)
{
    currentItem_ = current;
    leftItem_ = left;
    rightItem_ = right;
    auto& views = d_->imageViews;
    QWidget& container = *d_->imageContainer;
    ComponentImageView* fresh = componentImageView();
    fresh->setGeometry(container.rect().translated(offset, 0));
    fresh->componentModel().onNext(backward ? left->componentModel() : right->componentModel());
    fresh->setParent(&container);
    fresh->show();
    // Going forward, views A, B, C become B, C, new; going backward they become new, A, B.
    const std::size_t gone = backward ? 2 : 0;
    views[gone]->deleteLater();
    views[gone]->hide();
    views.erase(views.begin() + std::ptrdiff_t(gone));
    // The iterators are taken after the erase, which would have invalidated earlier ones.
    views.insert(backward ? views.begin() : views.end(), fresh);
    // The container may have changed its size while the pictures moved.
    const QRect bounds = container.rect();
    views[0]->setGeometry(bounds.translated(-bounds.width(), 0));
    views[1]->setGeometry(bounds);
    views[2]->setGeometry(bounds.translated(bounds.width(), 0));
    views[1]->raise();
    viewModel_->animatingPipe().in.onNext(false);
}

} // namespace velora
