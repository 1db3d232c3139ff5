#pragma once

#include <QObject>
#include <memory>

namespace velora {

class AboutWindowProvider;
class Preferences;
class PreferencesWindowProvider;
class QDUpdater;

// Answers the application menu's About, Preferences and Check for Updates. Its providers are
// made in code, so their windows stay open while the main window is hidden.
class ProvidersController : public QObject {
    Q_OBJECT
public:
    explicit ProvidersController(std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);
    ~ProvidersController() override;

    AboutWindowProvider& aboutWindowProvider() const { return *aboutWindowProvider_; }
    PreferencesWindowProvider& preferencesWindowProvider() const { return *preferencesWindowProvider_; }
    QDUpdater& updater() const { return *updater_; }

    Q_INVOKABLE void showAboutWindow(QObject* sender);
    Q_INVOKABLE void showPreferencesWindow(QObject* sender);
    // Passes the sender on; none when absent.
    Q_INVOKABLE void checkForUpdates(QObject* sender);

private:
    std::unique_ptr<AboutWindowProvider> aboutWindowProvider_;
    std::unique_ptr<PreferencesWindowProvider> preferencesWindowProvider_;
    std::unique_ptr<QDUpdater> updater_;
};

} // namespace velora
