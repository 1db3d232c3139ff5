#pragma once

#include "dispatch/SerialQueue.h"

#include <QJsonObject>
#include <QString>
#include <atomic>

namespace velora {

// The local trace of every analytics event, one JSON line each:
// {"time":"<ISO 8601 UTC>","body":<the object sent>}. Only the user can read it (0600); at
// 1 MiB it moves to ".1" (and ".1" to ".2"). Writes run in order on a queue of their own, so
// callers never wait for the disk; a line is written whole or not at all.
class AnalyticsLog {
public:
    static constexpr qint64 rotationSize = 1024 * 1024;

    // $XDG_STATE_HOME/Velora/analytics.jsonl
    static QString defaultPath();

    explicit AnalyticsLog(QString path = defaultPath());

    const QString& path() const { return path_; }

    // Stamps `body` with the current time and queues its line.
    void append(const QJsonObject& body);
    // Returns once every line queued so far is written.
    void waitUntilWritten();

private:
    void write(const QByteArray& line);
    void rotate();
    void reportFailure(const QString& reason);

    const QString path_;
    // One line per log object: a full disk would otherwise repeat it for every event.
    std::atomic<bool> reported_{false};
    dispatch::SerialQueue queue_{"com.oxlune.velora.analytics.log"};
};

} // namespace velora
