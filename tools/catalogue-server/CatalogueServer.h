#pragma once

#include "Catalogue.h"

#include <QHttpServer>
#include <QObject>

namespace velora::catalogue {

// Serves one catalogue over the documented protocol on the loopback interface only.
class CatalogueServer : public QObject {
public:
    explicit CatalogueServer(Catalogue catalogue, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0 when it is taken.
    quint16 listen(quint16 port);
    QUrl baseUrl() const { return baseUrl_; }

private:
    void addRoutes();
    // The account token of the request when it names a known account, else empty.
    QString viewer(const QHttpServerRequest& request) const;

    QHttpServer server_;
    Catalogue catalogue_;
    QUrl baseUrl_;
};

} // namespace velora::catalogue
