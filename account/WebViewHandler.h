#pragma once

#include <QObject>
#include <functional>

namespace velora {

// Receives the page's messages as JSON over the web channel of the page's own script world, and
// the word that the page has the keyboard and draws.
class WebViewHandler : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const QString& json)>;

    WebViewHandler(Action action, std::function<void()> keyboardTaken, QObject* parent = nullptr)
        : QObject(parent), action_(std::move(action)), keyboardTaken_(std::move(keyboardTaken))
    {
    }

    Q_INVOKABLE void post(const QString& json)
    {
        if (action_)
            action_(json);
    }

    Q_INVOKABLE void takesKeys()
    {
        if (keyboardTaken_)
            keyboardTaken_();
    }

private:
    Action action_;
    std::function<void()> keyboardTaken_;
};

} // namespace velora
