#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace velora::kit {

// Turns a press and release of a mouse button inside a view into an action. A disabled
// recogniser lets every event through untouched. The view becomes pressable (Accessibility.h):
// Tab reaches it while the recogniser is enabled, Space and Return click it in its middle, and a
// screen reader hears a push button, named by setAccessibilityLabel.
class ClickGestureRecognizer : public QObject {
    Q_OBJECT
public:
    // Held weakly; the action as for controls (Control.h).
    ClickGestureRecognizer(QObject* target = nullptr, const QByteArray& action = {});
    ~ClickGestureRecognizer() override;

    // Watches `view` and becomes its child; a view has any number of recognisers.
    void attach(QWidget& view);
    QWidget* view() const { return view_; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Qt::LeftButton by default.
    Qt::MouseButtons buttonMask() const { return buttons_; }
    void setButtonMask(Qt::MouseButtons buttons) { buttons_ = buttons; }
    int numberOfClicksRequired() const { return clicksRequired_; }
    void setNumberOfClicksRequired(int clicks) { clicksRequired_ = std::max(1, clicks); }

    // Where the last click was, in the view.
    QPointF location() const { return location_; }
    // Each recognised click.
    rx::Observable<rx::Unit> clicks() const { return clicks_.asObservable(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recognize(const QPointF& location);

    QPointer<QObject> target_;
    QByteArray action_;
    QPointer<QWidget> view_;
    bool enabled_ = true;
    bool pressed_ = false;
    Qt::MouseButtons buttons_ = Qt::LeftButton;
    int clicksRequired_ = 1;
    int clickCount_ = 0;
    QPointF location_;
    rx::PublishSubject<rx::Unit> clicks_;
};

} // namespace velora::kit
