/*
 * Closes a connection after its answer where the request's Connection header asks for it. The rule
 * wraps its handler to do so; answers sent later ask closeAsked themselves.
 */
#include "AnsweringRule.h"

#include <QTcpSocket>

namespace velora::catalogue::detail {

bool closeAsked(const QHttpServerRequest& request)
{
    // The header may list several options: "keep-alive, Close" splits in two, and the second
    // matches once trimmed, whatever its case.
    for (const QByteArray& option : request.value("Connection").split(','))
        if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

AnsweringRule::AnsweringRule(const QString& pathPattern, RouterHandler handler)
    : QHttpServerRouterRule(pathPattern, closing(std::move(handler)))
{
}

AnsweringRule::AnsweringRule(const QString& pathPattern, QHttpServerRequest::Methods methods, RouterHandler handler)
    : QHttpServerRouterRule(pathPattern, methods, closing(std::move(handler)))
{
}

AnsweringRule::RouterHandler AnsweringRule::closing(RouterHandler handler)
{
    return [handler = std::move(handler)](const QRegularExpressionMatch& match, const QHttpServerRequest& request,
                                          QTcpSocket* socket) {
        handler(match, request, socket);
        // Sends what the answer left unsent first.
        if (closeAsked(request))
            socket->disconnectFromHost();
    };
}

} // namespace velora::catalogue::detail
