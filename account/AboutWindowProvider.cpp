/*
 * Creates about windows with the factory it was given, or default-constructs an
 * AboutWindowController when that factory is empty.
 */
#include "AboutWindowProvider.h"

#include "AboutWindowController.h"

namespace velora {

AboutWindowProvider::AboutWindowProvider(Factory make) : make_(std::move(make)) {}

std::unique_ptr<kit::WindowController> AboutWindowProvider::makeWindowController()
{
    if (make_)
        return make_();
    return std::make_unique<AboutWindowController>();
}

} // namespace velora
