#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>

namespace velora {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // From the start of the request to the end of the answer; zero waits for ever.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // For a plain-http connection to be made; zero waits as long as `timeout`. One to this
    // computer is made at once or never (a link that is down drops what is sent over it).
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(5)};
    // A larger answer fails the request instead of filling memory.
    qint64 maxBodySize = 64 * 1024 * 1024;
    // Catalogue requests announce their start and end (the activity indicator counts them).
    bool postsTaskNotifications = false;
    // Off: a redirect is delivered as the answer, so the request never reaches another host.
    bool followsRedirects = true;
};

} // namespace velora
