#include "HeldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velora {

namespace {

// A key held down repeats; this bounds what it can pile up.
constexpr std::size_t mostKept = 256;

} // namespace

HeldKeys::HeldKeys(QObject* parent) : QObject(parent) {}

HeldKeys::~HeldKeys()
{
    stop();
}

void HeldKeys::hold(QWidget* window)
{
    if (!window || window_ == window)
        return;
    if (!window_)
        qApp->installEventFilter(this);
    window_ = window;
}

void HeldKeys::release()
{
    const QPointer<QWidget> window = window_;
    stop();
    auto keys = std::exchange(keys_, {});
    for (const auto& key : keys) {
        QWidget* keyboard = QApplication::focusWidget();
        if (!window || !keyboard || keyboard->window() != window)
            return;
        QApplication::sendEvent(keyboard, key.get());
    }
}

void HeldKeys::drop()
{
    stop();
    keys_.clear();
}

void HeldKeys::stop()
{
    if (window_)
        qApp->removeEventFilter(this);
    window_ = nullptr;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_)
        return false;
    if (keys_.size() < mostKept)
        keys_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    return true;
}

} // namespace velora
