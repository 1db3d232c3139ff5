#pragma once

#include "WindowProvider.h"

#include <memory>

namespace velora {

class Preferences;

// The preferences window, from the interface "PreferencesWindow".
class PreferencesWindowProvider final : public WindowProvider {
    Q_OBJECT
public:
    explicit PreferencesWindowProvider(std::shared_ptr<Preferences> preferences);

protected:
    std::unique_ptr<kit::WindowController> makeWindowController() override;

private:
    std::shared_ptr<Preferences> preferences_;
};

} // namespace velora
