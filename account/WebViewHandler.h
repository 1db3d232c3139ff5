#pragma once

#include <QObject>
#include <functional>

namespace velora {

// Receives the page's messages as JSON over the web channel of the page's own script world.
class WebViewHandler : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const QString& json)>;

    explicit WebViewHandler(Action action, QObject* parent = nullptr) : QObject(parent), action_(std::move(action)) {}

    Q_INVOKABLE void post(const QString& json)
    {
        if (action_)
            action_(json);
    }

private:
    Action action_;
};

} // namespace velora
