#pragma once

#include <QString>
#include <functional>

namespace velora {

// The program's dock tile: a badge counting the notifications that arrived while the user
// was away. The count and label live here; showing them is up to the display function.
// Used on the main thread.
class DockTile {
public:
    // Shows a badge change: the count and whether any badge is to be seen.
    using Display = std::function<void(int count, bool badgeVisible)>;

    explicit DockTile(Display display);

    // The program's tile, shown through the desktop's launcher entry.
    static DockTile& application();

    int unreadNotificationsCount() const { return unreadNotificationsCount_; }
    // The count in decimal digits; empty when no badge is shown.
    QString badgeLabel() const { return badgeLabel_; }

    // Counts one more notification and shows the new count.
    void updateLabel();
    // Resets the count and removes the badge altogether.
    void clearLabel();

private:
    Display display_;
    int unreadNotificationsCount_ = 0;
    QString badgeLabel_;
};

} // namespace velora
