#pragma once

#include "kit/ScrollView.h"

namespace velora {

class ScrollViewDelegate;

// The kit's scroll view telling a delegate of every scroll and of the end of each user scroll.
class ScrollView : public kit::ScrollView {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);

    // Not owned: it must outlive the scroll view or be unset first.
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

private:
    ScrollViewDelegate* delegate_ = nullptr;
};

} // namespace velora
