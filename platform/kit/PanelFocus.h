#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace velora::kit {

// The keyboard of a panel that opens inside a window over what it belongs to, as a popover: on
// open() its first control takes the keyboard; while it is open, Tab and Shift+Tab go round its
// controls, and no arrow takes the keyboard out of it or acts on what lies behind; close() gives
// the keyboard back to the control that opened it. Closed (as it starts), its controls are no
// stops of Tab: a panel folded away is seen by nobody.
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
    // The keyboard to the panel's next control (or the one before), round its end.
    void step(QWidget* from, bool back);
    bool keepArrow(QObject* watched, QWidget* keyboard, QKeyEvent& key);

    QPointer<QWidget> panel_;
    QPointer<QWidget> opener_;
    bool open_ = false;
    // An arrow being handed to the control it was meant for.
    bool passing_ = false;
};

} // namespace velora::kit
