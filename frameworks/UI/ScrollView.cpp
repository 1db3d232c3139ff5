/*
 * Passes the kit view's two scroll signals on to the delegate, looked up at each signal, so
 * setting or unsetting it takes effect at once.
 */
#include "ScrollView.h"

#include "ScrollViewDelegate.h"

namespace velora {

ScrollView::ScrollView(QWidget* parent) : kit::ScrollView(parent)
{
    connect(this, &kit::ScrollView::didScroll, this, [this] {
        if (delegate_)
            delegate_->scrollViewDidScroll(*this);
    });
    connect(this, &kit::ScrollView::didEndScroll, this, [this] {
        if (delegate_)
            delegate_->scrollViewDidEndScroll(*this);
    });
}

} // namespace velora
