#pragma once

#include "HttpRequest.h"

namespace velora {

// Any answer the server gave, whatever its status.
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QUrl url;  // after redirects
    HttpHeaders headers;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

} // namespace velora
