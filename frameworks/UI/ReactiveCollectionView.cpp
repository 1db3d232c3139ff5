/*
 * Copies each mouse press into a kit::Event and emits it, then lets the base class handle the
 * press; the stream completes when the view is destroyed.
 */
#include "ReactiveCollectionView.h"

#include <QMouseEvent>

namespace velora {

ReactiveCollectionView::ReactiveCollectionView(QWidget* parent) : kit::CollectionView(parent) {}

ReactiveCollectionView::~ReactiveCollectionView()
{
    mouseDowns_.onCompleted();
}

void ReactiveCollectionView::mouseDown(QMouseEvent& event)
{
    kit::Event down;
    down.type = event.button() == Qt::RightButton ? kit::Event::RightMouseDown
                : event.button() == Qt::LeftButton ? kit::Event::LeftMouseDown
                                                    : kit::Event::OtherMouseDown;
    // Qt counts milliseconds and the event carries seconds, so 2500 becomes 2.5.
    down.timestamp = event.timestamp() / 1000.0;
    down.window = window();
    down.locationInWindow = mapTo(window(), event.position());
    mouseDowns_.onNext(down);
    kit::CollectionView::mouseDown(event);
}

} // namespace velora
