#pragma once

#include <functional>

namespace velora {

// Whether the program shows as an ordinary application or only as its tray item. Linux has no
// process types: the value is state that the window service and its observers follow.
class DockIconController {
public:
    using Apply = std::function<void(bool visible)>;

    explicit DockIconController(Apply apply = {}) : apply_(std::move(apply)) {}

    bool visible() const { return visible_; }
    void setVisible(bool visible)
    {
        visible_ = visible;
        if (apply_)
            apply_(visible);
    }

private:
    Apply apply_;
    bool visible_ = true;
};

} // namespace velora
