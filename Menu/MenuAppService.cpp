#include "MenuAppService.h"

#include "Application/VeloraApplication.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "kit/StatusItem.h"
#include "resources/Resources.h"
#include "rx/Rx.h"

#include <QImage>

namespace velora {

MenuAppService::MenuAppService(std::shared_ptr<QueuePlayerProtocol>, std::shared_ptr<Preferences> preferences,
                               std::shared_ptr<TrackerServiceProtocol>, std::shared_ptr<Fotrel>,
                               std::shared_ptr<Provider>, std::shared_ptr<RepositoryProtocol>,
                               std::shared_ptr<RouterProtocol>)
    : preferences_(std::move(preferences)), statusItem_(std::make_unique<kit::StatusItem>())
{
    resources::load();
    statusItem_->setImage(QImage(QStringLiteral(":/images/StatusBarIcon.png")));
    statusItem_->setToolTip(QStringLiteral("Velora"));
    kit::StatusItem* item = statusItem_.get();
    preferences_->reactive()->menuEnabled().asObservable()
        .subscribe([item](bool enabled) { item->setVisible(enabled); })
        .disposed(bag_);
    statusItem_->events()
        .filter([](const kit::StatusItemEvent& event) { return event.type != kit::StatusItemEvent::Type::LeftMouseUp; })
        .subscribe([](const kit::StatusItemEvent&) { VeloraApplication::instance().launch(nullptr); })
        .disposed(bag_);
}

MenuAppService::~MenuAppService() = default;

void MenuAppService::applicationDidFinishLaunching()
{
    preferences_->setMenuEnabled(true);
}

} // namespace velora
