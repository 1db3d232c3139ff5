#pragma once

#include "kit/Button.h"
#include "kit/WindowController.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>

namespace velora {

class Preferences;

// The preferences window: one checkbox bound both ways to the notification preference.
class PreferencesWindowController : public kit::WindowController {
    Q_OBJECT
public:
    static const QString nibName;

    // Made from the interface "PreferencesWindow".
    explicit PreferencesWindowController(std::shared_ptr<Preferences> preferences);
    // Over a window made elsewhere, without a checkbox.
    PreferencesWindowController(std::shared_ptr<Preferences> preferences, kit::Window* window);
    ~PreferencesWindowController() override;

    // Registers the interface "PreferencesWindow"; idempotent.
    static void registerNib();

    kit::Button* showInAppNotification() const { return showInAppNotification_; }

protected:
    void windowDidLoad() override;

private:
    static QList<QObject*> loadNib(QObject* owner);

    std::shared_ptr<Preferences> preferences_;
    QPointer<kit::Button> showInAppNotification_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
