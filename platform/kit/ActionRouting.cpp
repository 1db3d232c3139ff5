// The responder route of the application's actions.
#include "Application.h"

#include "kit/ViewController.h"
#include "kit/Window.h"
#include "kit/WindowController.h"

#include <QApplication>
#include <QMetaMethod>

namespace velora::kit {

namespace {

// The invokable method called `action`, taking the sender or nothing.
QMetaMethod actionMethod(const QObject& responder, const QByteArray& action)
{
    const QMetaObject* meta = responder.metaObject();
    // Inherited methods come first in the meta-object's index, so counting down finds a subclass's
    // method before one of the same name in its base.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != action || method.methodType() == QMetaMethod::Signal)
            continue;
        // An overload with other parameters is passed over and the search goes on. The type must
        // be exactly QObject*: a method taking QWidget* does not match.
        if (method.parameterCount() == 0
            || (method.parameterCount() == 1 && method.parameterMetaType(0) == QMetaType::fromType<QObject*>()))
            return method;
    }
    return {};
}

// A null candidate gives null, so callers can pass an optional controller or delegate unchecked.
QObject* firstResponding(const QByteArray& action, QObject* candidate)
{
    return candidate && actionMethod(*candidate, action).isValid() ? candidate : nullptr;
}

} // namespace

QObject* Application::targetForAction(const QByteArray& action) const
{
    Window* window = keyWindow();
    QWidget* start = QApplication::focusWidget();
    if (!start)
        start = window;
    for (QWidget* view = start; view; view = view->parentWidget()) {
        if (QObject* found = firstResponding(action, view))
            return found;
        if (QObject* found = firstResponding(action, ViewController::owning(*view)))
            return found;
        // The walk ends at the first window, since a dialog's parentWidget() would lead on into
        // its owner. A kit Window found here replaces the key window below; for another kind, the
        // key window stays next in line.
        if (view->isWindow()) {
            if (auto* own = qobject_cast<Window*>(view))
                window = own;
            break;
        }
    }
    if (window) {
        if (QObject* found = firstResponding(action, window))
            return found;
        if (QObject* found = firstResponding(action, window->windowController()))
            return found;
    }
    // A delegate that is no QObject casts to null and so answers nothing.
    return firstResponding(action, dynamic_cast<QObject*>(delegate_));
}

bool Application::sendAction(const QByteArray& action, QObject* to, QObject* from)
{
    QObject* target = to ? to : targetForAction(action);
    if (!target)
        return false;
    const QMetaMethod method = actionMethod(*target, action);
    if (!method.isValid())
        return false;
    // The direct call runs the method before this returns; the result tells whether it was
    // invoked, not what it returned.
    return method.parameterCount() == 0 ? method.invoke(target, Qt::DirectConnection)
                                        : method.invoke(target, Qt::DirectConnection, Q_ARG(QObject*, from));
}

} // namespace velora::kit
