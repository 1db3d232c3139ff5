#pragma once

namespace velora {

// A view that follows the highlight and enabled state of the menu-like row it sits in.
class Highlightable {
public:
    virtual ~Highlightable() = default;
    virtual bool isHighlighted() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace velora
