/*
 * Maps the two full-screen transitions to the names they are posted under and back again.
 */
#pragma once

#include <QString>
#include <optional>

namespace velora {

// The application's own notifications for a full-screen application coming to the front and
// going away.
enum class FullScreenDetectorNotifications { applicationDidEnterFullScreen, applicationDidExitFullScreen };

inline QString toString(FullScreenDetectorNotifications notification)
{
    switch (notification) {
    case FullScreenDetectorNotifications::applicationDidEnterFullScreen:
        return QStringLiteral("com.oxlune.Velora.switchedToFullScreenApp");
    case FullScreenDetectorNotifications::applicationDidExitFullScreen:
        return QStringLiteral("com.oxlune.Velora.switchedToRegularSpace");
    }
    // Reached only by a value outside the enum; it gives a null string.
    return {};
}

// Searches through toString(), so the spellings stand in one place. The match is exact and
// case-sensitive, and a name that matches neither gives nullopt.
inline std::optional<FullScreenDetectorNotifications> fullScreenDetectorNotificationFromString(const QString& name)
{
    for (const auto notification : {FullScreenDetectorNotifications::applicationDidEnterFullScreen,
                                    FullScreenDetectorNotifications::applicationDidExitFullScreen})
        if (toString(notification) == name)
            return notification;
    return std::nullopt;
}

} // namespace velora
