#pragma once

#include "kit/MenuItem.h"
#include "rx/DisposeBag.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace velora {

class Preferences;

// Keeps the profile, tutorial, feedback and rate-us items disabled while the program runs for
// the first time, and hides rate-us. It answers no action itself.
class MainMenuController : public QObject {
    Q_OBJECT
public:
    explicit MainMenuController(std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    ~MainMenuController() override;

    QPointer<kit::MenuItem> showProfileMenuItem;
    QPointer<kit::MenuItem> showTutorialMenuItem;
    QPointer<kit::MenuItem> showFeedbackMenuItem;
    QPointer<kit::MenuItem> rateUsMenuItem;
    QPointer<kit::MenuItem> separatorMenuItem;
    QPointer<kit::MenuItem> checkForUpdatesMenuItem;

    // Binds the items; every outlet but the last two must be connected.
    void awakeFromNib();

private:
    std::shared_ptr<Preferences> preferences_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
