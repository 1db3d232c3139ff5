#include "CatalogueServer.h"

#include "AnsweringRule.h"
#include "Connections.h"
#include "Failure.h"
#include "RefusedRequests.h"
#include "RequestGuard.h"

#include "foundation/Console.h"
#include "rx/Schedulers.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <limits>

namespace velora::catalogue {

using detail::addRoute;
using detail::failure;
using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

CatalogueServer::CatalogueServer(Catalogue catalogue, QObject* parent)
    : QObject(parent), catalogue_(std::move(catalogue))
{
    addRoutes();
}

quint16 CatalogueServer::listen(quint16 port)
{
    auto* tcp = new detail::Connections(&server_, this);
    // The system's queue of connections not yet accepted is shared by all users: as long as the
    // system allows (it cuts what is asked to its bound), so that another user's flood, each
    // connection reset as it is taken, leaves room in it.
    tcp->setListenBacklogSize(std::numeric_limits<int>::max());
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return 0;
    }
    server_.bind(tcp);
    connections_ = tcp;
    answers_.setHold([tcp = QPointer(tcp)](QTcpSocket* socket, bool held) {
        if (tcp)
            tcp->holdRequests(socket, held);
    });
    tcp->openDoor();
    const quint16 bound = tcp->serverPort();
    baseUrl_ = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(bound));
    catalogue_.setBaseUrl(baseUrl_);
    return bound;
}

void CatalogueServer::stop(std::function<void()> stopped)
{
    if (!connections_) {
        stopped();
        return;
    }
    catalogue_.stopBy(rx::Schedulers::mainAsync()->now() + stopGrace);
    connections_->stop([this] { return answers_.pending(); }, stopGrace,
                       std::move(stopped));
}

void CatalogueServer::addRoutes()
{
    // The first rule: refused requests reach no route.
    server_.route<detail::RefusedRequests>(
        QStringLiteral("/.*"),
        [this](const QHttpServerRequest& request) { return refusal(request, quint16(baseUrl_.port())).has_value(); },
        [this](const QHttpServerRequest& request) {
            return failure(Status::Forbidden, refusal(request, quint16(baseUrl_.port())).value_or(QString()));
        });
    catalogueRoutes_.addTo(server_);
    accountRoutes_.addTo(server_);
    addRoute(server_, "/actions", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        receiveAction(request.body()).write(std::move(responder));
    });
    // Last: what no route takes is answered here, so that it too may close its connection.
    addRoute(server_, "/.*", [] { return failure(Status::NotFound, QStringLiteral("no such path")); });
}

QHttpServerResponse CatalogueServer::receiveAction(const QByteArray& body)
{
    constexpr qsizetype maxActionSize = 64 * 1024;
    if (body.size() > maxActionSize)
        return failure(Status::PayloadTooLarge, QStringLiteral("an event is at most 64 KiB"));
    QByteArray line;
    {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return failure(Status::BadRequest, QStringLiteral("an event is one JSON object"));
        line = document.toJson(QJsonDocument::Compact);
    }
    if (!analyticsLog_.isEmpty())
        appendToLog(line + '\n');
    keep(std::move(line));
    return QHttpServerResponse(QJsonObject{}, Status::Created);
}

QList<QJsonObject> CatalogueServer::actions() const
{
    QList<QJsonObject> events;
    events.reserve(actions_.size());
    for (const QByteArray& line : actions_)
        events.append(QJsonDocument::fromJson(line).object());
    return events;
}

void CatalogueServer::keep(QByteArray line)
{
    // The parsed form of an event may take many times its text; the text is what stays.
    line.squeeze();
    keptBytes_ += line.size() + keptActionOverhead;
    actions_.append(std::move(line));
    while (actions_.size() > maxKeptActions || keptBytes_ > maxKeptActionBytes) {
        keptBytes_ -= actions_.first().size() + keptActionOverhead;
        actions_.removeFirst();
    }
}

void CatalogueServer::appendToLog(const QByteArray& line)
{
    if (QFileInfo(analyticsLog_).size() + line.size() > maxLogSize) {
        const QString previous = analyticsLog_ + QStringLiteral(".1");
        QFile::remove(previous);
        if (!QFile::rename(analyticsLog_, previous))
            console(QStringLiteral("cannot move %1 to %2").arg(analyticsLog_, previous));
    }
    QFile log(analyticsLog_);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) < 0)
        console(QStringLiteral("cannot append to %1: %2").arg(analyticsLog_, log.errorString()));
}

} // namespace velora::catalogue
