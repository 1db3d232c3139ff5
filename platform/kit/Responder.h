#pragma once

#include "kit/KeyEvent.h"

class QKeyEvent;

namespace velora::kit {

// The key handling of a view controller, a view or a window. Each handler answers whether it
// took the key; an unhandled key goes on to the next responder (the enclosing view, then the
// window).
class Responder {
public:
    virtual ~Responder() = default;

    // Sees every key first; the named commands below follow only when it declines.
    virtual bool keyDown(const KeyEvent& event);
    virtual bool cancelOperation();   // Escape
    virtual bool moveLeft();          // left arrow
    virtual bool moveRight();         // right arrow
};

// Runs a key press through a responder; true when it was handled. Tab, Shift+Tab and F10 never
// go to responders: they move the keyboard, and the window keeps them.
bool deliverKey(Responder& responder, const QKeyEvent& event);

} // namespace velora::kit
