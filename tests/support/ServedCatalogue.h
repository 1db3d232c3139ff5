#pragma once

#include "CatalogueServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace velora::test {

// A catalogue served in-process on a free loopback port, from a temporary folder holding the
// given catalogue document and one account with kToken.
class ServedCatalogue {
public:
    static constexpr const char* kToken = "reader-token";

    // `prepare` may add files (pictures) to the folder before the catalogue is loaded.
    explicit ServedCatalogue(const QByteArray& catalogue, const std::function<void(const QDir&)>& prepare = {});
    QUrl baseUrl() const { return baseUrl_; }
    QString root() const { return dir_.path(); }
    catalogue::CatalogueServer& server() const { return *server_; }
    // Closes the port: requests fail from then on.
    void stop() { server_.reset(); }
    // Serves the folder again at the same address, as the service does when it is started again.
    void restart();

private:
    QTemporaryDir dir_;
    std::unique_ptr<catalogue::CatalogueServer> server_;
    QUrl baseUrl_;
};

} // namespace velora::test
