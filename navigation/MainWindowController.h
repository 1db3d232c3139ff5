#pragma once

#include "kit/WindowController.h"

#include <memory>

namespace velora {

class Preferences;
class TrackerServiceProtocol;

// Stand-in: the main window holds only a title; no screens, no progress
// indicator and no menu actions (profile, tutorial, feedback, rating) until the navigation issue
// lands. Showing reports `appOpened`; closing ends the program when `closeMenuApp` is true.
class MainWindowController : public kit::WindowController {
    Q_OBJECT
public:
    MainWindowController(std::shared_ptr<Preferences> preferences, std::shared_ptr<TrackerServiceProtocol> tracker);
    ~MainWindowController() override;

    void showWindow() override;
    void close() override;

protected:
    void loadWindow() override;

private:
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<TrackerServiceProtocol> tracker_;
};

} // namespace velora
