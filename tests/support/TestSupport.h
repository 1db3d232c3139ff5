#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace velora::test {

// Pumps the Qt event loop until `condition` holds or `timeout` passes; for real I/O only,
// never for timers (those run on virtual time). The bound is generous: on a loaded machine
// another program (a window manager, an X server) may take many seconds to answer, and only a
// failing wait pays for it.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Like waitUntil, for a count a loaded machine reaches late: gives up only once `progress` has not
// changed for `stall`.
bool waitWhileMoving(const std::function<bool()>& condition, const std::function<qint64()>& progress,
                     std::chrono::milliseconds stall = std::chrono::seconds(10));

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME at a fresh temporary folder for
// the fixture's lifetime, restoring the previous values afterwards.
class TemporaryXdgDirs {
public:
    TemporaryXdgDirs();
    ~TemporaryXdgDirs();
    TemporaryXdgDirs(const TemporaryXdgDirs&) = delete;
    TemporaryXdgDirs& operator=(const TemporaryXdgDirs&) = delete;

    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    static constexpr int kXdgCount = 4;
    QByteArray saved_[kXdgCount];
    bool had_[kXdgCount] = {};
};

// Sets an environment variable (unsets it for none) and puts back what it was.
class SavedVariable {
public:
    SavedVariable(const char* name, const std::optional<QString>& value);
    ~SavedVariable();
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

    void set(const std::optional<QString>& value) const;

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

// Collects console lines while alive.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    QStringList lines() const;
    bool contains(const QString& fragment) const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// The JSON objects of a file of one object a line, such as the analytics log; none when it cannot be read.
QList<QJsonObject> jsonLines(const QString& path);

} // namespace velora::test
