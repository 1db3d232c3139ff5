#pragma once

#include "account/WebViewModelProtocol.h"

#include <memory>

namespace velora {

class Preferences;

// Stand-in: the tutorial page is missing; Close ends the first launch (and the page steps
// back), as the page's own close does, so a first launch is never stuck on it.
class TutorialWebViewModel final : public WebViewModelProtocol {
public:
    // The process's preferences.
    TutorialWebViewModel();
    explicit TutorialWebViewModel(std::shared_ptr<Preferences> preferences);

    QString title() const override;
    bool isClosable() const override { return true; }
    // Writes that the first launch is over.
    void close() override;

private:
    std::shared_ptr<Preferences> preferences_;
};

} // namespace velora
