#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace velora {

// Tells when an XEmbed tray may have moved the program's embedded icon: the X server's notices
// that the icon's window, or any window that holds it short of the root, was moved, resized or
// taken into another. A host moves its icons without a word to them; this hears it instead of
// asking where the icon is. Watches nothing where no icon is embedded or the display is not X11.
class TrayIconMoves final : public QAbstractNativeEventFilter {
public:
    explicit TrayIconMoves(std::function<void()> moved);
    ~TrayIconMoves() override;
    TrayIconMoves(const TrayIconMoves&) = delete;
    TrayIconMoves& operator=(const TrayIconMoves&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Asks for the notices of each window between the icon and the root, as they hold it now.
    void watchHolders();
    void stopWatching();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t icon_ = 0;
    std::vector<std::uint32_t> holders_;
    std::function<void()> moved_;
};

} // namespace velora
