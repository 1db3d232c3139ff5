#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace velora::kit {

// What the controls share: a tag, a target and an action, and the stream of control events.
// An action names an invokable method of the responder that takes it, either with the sender
// (`Q_INVOKABLE void selectMode(QObject* sender)`) or without arguments. With no target the
// action travels the responder route of Application::sendAction.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Held weakly.
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const QByteArray& action() const { return action_; }
    void setAction(const QByteArray& action) { action_ = action; }

    // Each user action of the control, after its value changed; completes when the control goes.
    rx::Observable<rx::Unit> controlEvent() const { return events_.asObservable(); }

protected:
    explicit Control(QObject& self) : self_(self) {}
    // Emits the control event, then sends the action when there is one.
    void sendAction();

private:
    QObject& self_;
    int tag_ = 0;
    QPointer<QObject> target_;
    QByteArray action_;
    rx::PublishSubject<rx::Unit> events_;
};

} // namespace velora::kit
