#include "TutorialWebViewModel.h"

#include "Preferences/UserDefaults.h"
#include "kit/Localized.h"

namespace velora {

TutorialWebViewModel::TutorialWebViewModel() : TutorialWebViewModel(UserDefaults::veloraDefaults()) {}

TutorialWebViewModel::TutorialWebViewModel(std::shared_ptr<Preferences> preferences)
    : preferences_(std::move(preferences))
{
}

QString TutorialWebViewModel::title() const
{
    return kit::localized(QStringLiteral("Tutorial"));
}

void TutorialWebViewModel::close()
{
    preferences_->setIsFirstLaunch(false);
}

} // namespace velora
