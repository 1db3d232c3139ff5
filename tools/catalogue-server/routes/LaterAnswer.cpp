/*
 * Holds a request's responder and socket past the request's turn, so that a copyable callback can
 * answer it later.
 */
#include "LaterAnswer.h"

#include "AnsweringRule.h"

namespace velora::catalogue::detail {

LaterAnswer::LaterAnswer(QHttpServerResponder&& responder, const QHttpServerRequest& request)
    : responder_(std::make_shared<QHttpServerResponder>(std::move(responder))), socket_(responder_->socket()),
      close_(closeAsked(request))
{
}

void LaterAnswer::operator()(const QHttpServerResponse& response) const
{
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    // Writing uses up the responder that all copies share, so only one call may answer.
    response.write(std::move(*responder_));
    if (close_)
        socket_->disconnectFromHost();
}

} // namespace velora::catalogue::detail
