#pragma once

#include "player/Command.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

// The user's changes that the player has taken and the store has not made yet (the Roll's and the
// player's settings), kept in a small owner-only file beside the store, replaced whole at every
// change. A change waiting for another program's lock as the program quits is found there at
// the next start and made then, before anything reads the Roll. Safe from any thread.
class PendingChanges {
public:
    using Entry = std::pair<std::uint64_t, Command>;

    // Reads what an earlier run kept in `path`; a file that cannot be read is said and ignored.
    explicit PendingChanges(QString path);
    // The file beside the program's store.
    static QString defaultPath();
    const QString& path() const { return path_; }
    // Whether `command` is a change of the user's, which a quit must not lose.
    static bool keeps(const Command& command);

    // Keeps `command` until settled; its number.
    std::uint64_t add(const Command& command);
    // The change is made, or refused for good: it leaves the file.
    void settle(const std::vector<std::uint64_t>& numbers);
    // What an earlier run kept and has not been settled yet, in the order it was asked.
    std::vector<Entry> kept() const;
    // Every change not settled yet, in the order it was asked.
    std::vector<Entry> all() const;

private:
    void save();

    QString path_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    // Numbers below this were kept by an earlier run.
    std::uint64_t firstOwn_ = 0;
    std::uint64_t next_ = 0;
};

} // namespace velora
