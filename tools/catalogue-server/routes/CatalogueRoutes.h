#pragma once

#include "Catalogue.h"
#include "AnswerQueue.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QString>

namespace velora::catalogue::detail {

// The catalogue's routes: its sections, categories, collections, images and search as the account
// a request names sees them, that account's likes, and the pictures. A like change waits on
// `answers` while another program holds the accounts file locked.
class CatalogueRoutes {
public:
    CatalogueRoutes(Catalogue& catalogue, AnswerQueue& answers) : catalogue_(catalogue), answers_(answers) {}

    void addTo(QHttpServer& server);

private:
    // The account token of the request when it names a known account, else empty.
    QString viewer(const QHttpServerRequest& request) const;

    Catalogue& catalogue_;
    AnswerQueue& answers_;
};

} // namespace velora::catalogue::detail
