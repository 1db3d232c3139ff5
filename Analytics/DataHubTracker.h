#pragma once

#include "Analytics/TrackerServiceProtocol.h"

#include <QJsonObject>
#include <QUrl>
#include <memory>
#include <optional>

namespace velora {

class AnalyticsLog;
class DefaultsStore;
class HttpClient;
class UserIdentificator;

// The analytics sink the program uses. Each event becomes one JSON object (the installation's
// base parameters with the event's over them), written to the local log and, when the user
// has named a collector, POSTed to "<collector>actions". Fire and forget: requests go one at a
// time in send order, failures print one line and are not retried.
class DataHubTracker final : public TrackerServiceProtocol {
public:
    // The collector's base URL, set only by the user: https, or http to this machine.
    static const QString collectorKey;

    // Reads the identifiers and the collector setting now, on the calling thread. The screen
    // size is read on the GUI thread: build the first tracker there, or while its loop runs.
    DataHubTracker(std::shared_ptr<HttpClient> client, std::shared_ptr<DefaultsStore> defaults,
                   std::shared_ptr<UserIdentificator> provider, std::shared_ptr<AnalyticsLog> log);
    ~DataHubTracker() override;

    void send(const TrackerService::Event& event) noexcept override;

    const QJsonObject& baseParameters() const { return baseParameters_; }
    // None when nothing is sent.
    const std::optional<QUrl>& endpoint() const { return endpoint_; }

    // "Velora Site/<version> (X11; Linux <major>_<minor>_<patch>)", made once per process.
    static QString userAgent();

private:
    class Sender;

    QJsonObject baseParameters_;
    std::shared_ptr<UserIdentificator> provider_;
    std::shared_ptr<AnalyticsLog> log_;
    std::optional<QUrl> endpoint_;
    std::shared_ptr<Sender> sender_;
};

} // namespace velora
