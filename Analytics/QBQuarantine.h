#pragma once

#include "Analytics/QBQuarantineEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace velora {

// Reads the records of downloaded files. Two sources: a quarantine-events store (an SQLite
// file that is only ever read, never created), and, as the system's own source on Linux, the
// origin URL browsers attach to a downloaded file (the "user.xdg.origin.url" attribute).
class QBQuarantine {
public:
    // The system's records: the origin of the running application (see applicationPath()).
    static std::shared_ptr<QBQuarantine> systemQuarantine();

    // A reader of the store file at `path`.
    explicit QBQuarantine(QString path);
    // A reader of the origin attribute of the file at `path`.
    static std::shared_ptr<QBQuarantine> originOfFile(QString path);

    const QString& path() const { return path_; }
    // Whether the records are the origin attribute of `file` itself.
    bool isOriginOf(const QString& file) const { return kind_ == Kind::originAttribute && path_ == file; }

    // Every usable record, in store order. Empty when the store
    // is missing, unreadable, or has no events table.
    QList<QBQuarantineEntry> entries() const;

    // The fields of the quarantine attribute of a file, split at ";"; none when the file has
    // no such attribute or it is not UTF-8.
    static std::optional<QStringList> quarantineXATTRsForPath(const QString& path);

    // The file the program was installed as: the AppImage it runs from, else the executable.
    static QString applicationPath();

private:
    enum class Kind { store, originAttribute };
    QBQuarantine(QString path, Kind kind) : path_(std::move(path)), kind_(kind) {}

    QList<QBQuarantineEntry> storeEntries() const;
    QList<QBQuarantineEntry> originEntries() const;

    QString path_;
    Kind kind_ = Kind::store;
};

} // namespace velora
