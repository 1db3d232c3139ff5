#pragma once

#include "Rivulo/Replace.h"
#include "Rivulo/ScrollEnabled.h"
#include "kit/Button.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/Layer.h"
#include "kit/ProgressIndicator.h"
#include "rx/qt/Binder.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <QPointer>
#include <concepts>

// What view models bind to: sinks that set a property of a view on the main thread for every
// value, dropping values once the view is gone.
namespace velora::reactive {

inline rx::Binder<bool> scrollEnabled(QAbstractScrollArea& view)
{
    return rx::Binder<bool>(&view, [](QAbstractScrollArea& target, bool enabled) { setScrollEnabled(target, enabled); });
}

inline rx::Binder<QString> title(kit::Button& button)
{
    return rx::Binder<QString>(&button, [](kit::Button& target, const QString& title) { target.setTitle(title); });
}

inline rx::Binder<QIcon> image(kit::Button& button)
{
    return rx::Binder<QIcon>(&button, [](kit::Button& target, const QIcon& image) { target.setImage(image); });
}

inline rx::Binder<bool> isEnabled(kit::ClickGestureRecognizer& recognizer)
{
    return rx::Binder<bool>(&recognizer,
                            [](kit::ClickGestureRecognizer& target, bool enabled) { target.setEnabled(enabled); });
}

inline rx::Binder<bool> isHidden(kit::Layer& layer)
{
    return rx::Binder<bool>(&layer, [](kit::Layer& target, bool hidden) { target.setHidden(hidden); });
}

// True starts the indicator, false stops it.
inline rx::Binder<bool> animating(kit::ProgressIndicator& indicator)
{
    return rx::Binder<bool>(&indicator, [](kit::ProgressIndicator& target, bool animating) {
        if (animating)
            target.startAnimation();
        else
            target.stopAnimation();
    });
}

// The control's events, each carrying the control; null once the control is gone.
template<class C>
    requires std::derived_from<C, kit::Control> && std::derived_from<C, QObject>
rx::Observable<C*> controlEventWithSender(C& control)
{
    return replace(control.controlEvent(), [sender = QPointer<C>(&control)] { return sender.data(); });
}

} // namespace velora::reactive
