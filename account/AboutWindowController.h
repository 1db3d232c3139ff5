#pragma once

#include "kit/WindowController.h"

namespace velora {

// Stand-in: shows only the program's name and version; the links, credits and their analytics
// are missing.
class AboutWindowController : public kit::WindowController {
    Q_OBJECT
public:
    static const QString nibName;

    // Made from the interface "AboutWindowController".
    AboutWindowController();

    // Registers the interface under its name; idempotent.
    static void registerNib();
};

} // namespace velora
