#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace velora {

// Keeps the keys typed on one window, in order, from the moment it starts holding until it lets
// them go to the widget that has the keyboard then. Shortcuts still act as typed.
class HeldKeys final : public QObject {
public:
    explicit HeldKeys(QObject* parent = nullptr);
    ~HeldKeys() override;

    bool holding() const { return static_cast<bool>(window_); }
    // From now on, keys sent to `window` or any widget in it are kept; what was kept stays.
    void hold(QWidget* window);
    // Sends what was kept to the window's keyboard holder and stops holding.
    void release();
    // Forgets what was kept and stops holding.
    void drop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();

    QPointer<QWidget> window_;
    std::vector<std::unique_ptr<QKeyEvent>> keys_;
};

} // namespace velora
