#include "DockTile.h"

#include "LauncherEntry.h"

namespace velora {

DockTile::DockTile(Display display)
    : display_(std::move(display))
{
}

DockTile& DockTile::application()
{
    static DockTile tile([](int count, bool badgeVisible) {
        LauncherEntry::application().update(count, badgeVisible);
    });
    return tile;
}

void DockTile::updateLabel()
{
    ++unreadNotificationsCount_;
    badgeLabel_ = QString::number(unreadNotificationsCount_);
    display_(unreadNotificationsCount_, true);
}

void DockTile::clearLabel()
{
    unreadNotificationsCount_ = 0;
    badgeLabel_.clear();
    // Unlike a dock, a launcher entry only learns of the removal through a signal.
    display_(0, false);
}

} // namespace velora
