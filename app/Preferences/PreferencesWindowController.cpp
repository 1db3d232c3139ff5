#include "PreferencesWindowController.h"

#include "Preferences.h"
#include "RxPreferences.h"

#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/Nib.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

#include <QVBoxLayout>

namespace velora {

namespace {
// The button states the bindings speak, the platform's on and off.
namespace CheckboxState {
constexpr int checked = 1;
constexpr int unchecked = 0;
} // namespace CheckboxState

// Holds only settings, so Escape closes it as the close button does.
class PreferencesWindow final : public kit::Window {
public:
    PreferencesWindow() : kit::Window(QRect(0, 0, 360, 64), StyleMask(Titled | Closable)) {}

protected:
    bool cancelOperation() override
    {
        performClose();
        return true;
    }
};
} // namespace

const QString PreferencesWindowController::nibName = QStringLiteral("PreferencesWindow");

PreferencesWindowController::PreferencesWindowController(std::shared_ptr<Preferences> preferences)
    : kit::WindowController(nibName), preferences_(std::move(preferences))
{
}

PreferencesWindowController::PreferencesWindowController(std::shared_ptr<Preferences> preferences, kit::Window* window)
    : kit::WindowController(window), preferences_(std::move(preferences))
{
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::registerNib()
{
    kit::NibRegistry::shared().registerNib(nibName, &PreferencesWindowController::loadNib);
}

QList<QObject*> PreferencesWindowController::loadNib(QObject* owner)
{
    auto* window = new PreferencesWindow;
    window->setObjectName(nibName);
    window->setWindowTitle(QObject::tr("Preferences"));
    kit::setAccessibilityRole(*window, QAccessible::Dialog);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* checkbox = new kit::Button(kit::Button::Type::Checkbox, QObject::tr("Show in-app notifications"), content);
    checkbox->setObjectName(QStringLiteral("showInAppNotification"));
    layout->addWidget(checkbox);
    layout->addStretch();
    window->setContentView(content);
    if (auto* controller = qobject_cast<PreferencesWindowController*>(owner)) {
        controller->showInAppNotification_ = checkbox;
        controller->setWindow(window);
    }
    return {window};
}

void PreferencesWindowController::windowDidLoad()
{
    kit::WindowController::windowDidLoad();
    if (!showInAppNotification_)
        return;
    // The checkbox shows the setting before it is bound: the binding below starts with the
    // checkbox's current state, and the first value of the one above may still be on its way.
    showInAppNotification_->setState(preferences_->notificationEnabled() ? CheckboxState::checked
                                                                         : CheckboxState::unchecked);
    const rx::ControlProperty<bool> notificationEnabled = preferences_->reactive()->notificationEnabled();
    notificationEnabled.asObservable()
        .distinctUntilChanged()
        .map([](bool enabled) { return enabled ? CheckboxState::checked : CheckboxState::unchecked; })
        .subscribe(rx::Binder<int>(showInAppNotification_.data(), [](kit::Button& box, int state) { box.setState(state); }))
        .disposed(disposeBag_);
    // A mixed state counts as off.
    showInAppNotification_->stateProperty()
        .asObservable()
        .map([](int state) { return state == CheckboxState::checked; })
        .subscribe(notificationEnabled.asObserver())
        .disposed(disposeBag_);
}

} // namespace velora
