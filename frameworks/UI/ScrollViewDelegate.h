#pragma once

namespace velora {

class ScrollView;

// What a scroll view tells its delegate; both are optional (they do nothing by default).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScroll(ScrollView& scrollView) { (void)scrollView; }
};

} // namespace velora
