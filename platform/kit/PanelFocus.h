#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace velora::kit {

// The keyboard of a panel that opens inside a window over what it belongs to, as a popover: on
// open() its first control takes the keyboard, Tab and Shift+Tab go round its controls while it
// is open, and close() gives the keyboard back to the control that opened it. Closed (as it
// starts), its controls are no stops of Tab: a panel folded away is seen by nobody.
class PanelFocus : public QObject {
public:
    explicit PanelFocus(QWidget& panel);
    ~PanelFocus() override;

    void open(QWidget* opener);
    // The keyboard goes back to the opener only where it is still in the panel: a click that
    // closed the panel elsewhere keeps the keyboard where it went.
    void close();
    bool isOpen() const { return open_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setReachable(bool reachable);

    QPointer<QWidget> panel_;
    QPointer<QWidget> opener_;
    bool open_ = false;
};

} // namespace velora::kit
