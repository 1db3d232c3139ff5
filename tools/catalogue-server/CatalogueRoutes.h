#pragma once

#include "Catalogue.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QString>

namespace velora::catalogue::detail {

// The catalogue's routes: its sections, categories, collections, images and search as the account
// a request names sees them, that account's likes, and the pictures.
class CatalogueRoutes {
public:
    explicit CatalogueRoutes(Catalogue& catalogue) : catalogue_(catalogue) {}

    void addTo(QHttpServer& server);

private:
    // The account token of the request when it names a known account, else empty.
    QString viewer(const QHttpServerRequest& request) const;

    Catalogue& catalogue_;
};

} // namespace velora::catalogue::detail
