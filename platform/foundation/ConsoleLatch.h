#pragma once

#include <QSet>
#include <QString>
#include <mutex>

namespace velora {

// The console line of a failure met again and again (a full disk, a refused address): said
// the first time, and again only once the failure has ended since. A key tells apart things
// that fail and recover each on their own. Safe from any thread.
class ConsoleLatch {
public:
    // Says `line` unless the failure of `key` was said and has not ended since.
    void fail(const QString& line, const QString& key = {});
    // The failure of `key` has ended: the next one is said again.
    void recover(const QString& key = {});

private:
    std::mutex mutex_;
    QSet<QString> said_;
};

} // namespace velora
