#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

namespace velora::catalogue::detail {

// The answer to a request that may follow after the request's turn, once a hash is done: sent
// only on a connection still open, which it closes afterwards when the request asked.
class LaterAnswer {
public:
    LaterAnswer(QHttpServerResponder&& responder, const QHttpServerRequest& request);

    void operator()(const QHttpServerResponse& response) const;

private:
    std::shared_ptr<QHttpServerResponder> responder_;
    QPointer<QTcpSocket> socket_;
    bool close_;
};

} // namespace velora::catalogue::detail
