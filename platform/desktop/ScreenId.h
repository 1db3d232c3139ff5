#pragma once

#include "desktop/RandrScreens.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>

class QScreen;

namespace velora::desktop {

// FNV-1a over the bytes: stable across runs, unlike Qt's seeded hash.
std::uint32_t fnv1a32(QByteArrayView bytes);

// The RandR output id of the screen, or where RandR does not know the screen (another platform,
// an output it does not list) the FNV-1a hash of the screen's name in UTF-8, followed on X
// screens beyond the first by " on <number>". Outputs are looked up on the screen's own X screen,
// as RandR last told them: no round trip.
std::uint32_t screenId(const QScreen& screen);
QList<std::uint32_t> screenIds(const QList<QScreen*>& screens);

// The number of the X screen whose root window shows `screen`: 0 where the display has one X
// screen, or is not an X display. Main thread only.
int xScreenNumber(const QScreen& screen);

// What RandR reports of a screen's output. Where RandR does not know the screen, a listed
// screen counts as active, and built-in follows its name alone.
struct OutputState {
    // A laptop's own panel: connector type "Panel", or an eDP, LVDS or DSI output.
    bool isBuiltIn = false;
    // Connected and driven by a CRTC.
    bool isActive = true;
};
OutputState outputState(const QScreen& screen);

// The id of the screen named `name` on X screen `xScreen` of `screens`, by the rule of screenId().
std::uint32_t screenId(const QList<RandrScreen>& screens, int xScreen, const QString& name);

// How a screen id is written wherever a slot or a screen is named: plain decimal digits.
inline QString displayNumber(std::uint32_t id)
{
    return QString::number(id);
}

} // namespace velora::desktop
