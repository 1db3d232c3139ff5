#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <cstdint>
#include <optional>

namespace velora::desktop {

// One attached screen. Its geometry is read live from Qt, in global coordinates (y grows
// downwards); its id is fixed when the screen is listed. Main thread only.
class Screen {
public:
    Screen(QScreen* screen, std::uint32_t id) : screen_(screen), id_(id) {}

    // All attached screens, the main (primary) screen first, the others in Qt's order.
    static QList<Screen> screens();
    // The primary screen, if any screen is attached.
    static std::optional<Screen> main();

    std::uint32_t id() const { return id_; }
    QString displayNumber() const;
    QString name() const;
    QRect frame() const;
    // The frame without the desktop's panels and docks.
    QRect visibleFrame() const;
    double backingScaleFactor() const;
    bool isMain() const;
    // A laptop's own panel.
    bool isBuiltIn() const;
    // Connected and showing a picture.
    bool isActive() const;
    // Null once the screen has been detached.
    QScreen* qscreen() const { return screen_; }

    friend bool operator==(const Screen& a, const Screen& b) { return a.id_ == b.id_; }

private:
    QPointer<QScreen> screen_;
    std::uint32_t id_;
};

} // namespace velora::desktop
