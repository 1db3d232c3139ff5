/*
 * Serves the catalogue as JSON, its pictures as JPEG, and the changes of an account's likes. Each
 * read is answered within its turn, most of them as seen by the account whose token the request
 * bears. The like routes check token and body first, then pass an attempt to `answers_`, which may
 * run it again while another program holds the accounts file; the outcome becomes a status or the
 * collection as it then stands.
 */
#include "CatalogueRoutes.h"

#include "AnsweringRule.h"
#include "Failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <optional>

namespace velora::catalogue::detail {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

// None from the catalogue means an id it does not know, which becomes a 404 here for every
// single-item read.
QHttpServerResponse found(const std::optional<QJsonObject>& document)
{
    return document ? QHttpServerResponse(*document) : failure(Status::NotFound, QStringLiteral("unknown id"));
}

QHttpServerResponse unauthorized()
{
    return failure(Status::Unauthorized, QStringLiteral("a valid account token is required"));
}

QHttpServerResponse notKept()
{
    return failure(Status::InternalServerError, QStringLiteral("the change could not be kept on disk; nothing changed"));
}

QHttpServerResponse lockedOut()
{
    return failure(Status::InternalServerError,
                   QStringLiteral("another program holds the accounts file locked; nothing changed"));
}

// None means the value is malformed, which callers have to tell from an empty list.
std::optional<QStringList> textList(const QJsonValue& value)
{
    // An absent key is an empty list, so a body may name just one of the two. An explicit null is
    // not undefined and is refused below.
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        // One item that is no string refuses the whole list, so that no part of a malformed edit
        // is made.
        if (!item.isString())
            return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

} // namespace

void CatalogueRoutes::addTo(QHttpServer& server)
{
    addRoute(server, "/api/v1/sections", Method::Get, [this](const QHttpServerRequest& request) {
        return QHttpServerResponse(catalogue_.sections(viewer(request)));
    });
    addRoute(server, "/api/v1/sections/<arg>", Method::Get, [this](const QString& id, const QHttpServerRequest& request) {
        return found(catalogue_.section(id, viewer(request)));
    });
    addRoute(server, "/api/v1/categories", Method::Get, [this](const QHttpServerRequest& request) {
        return QHttpServerResponse(catalogue_.categories(viewer(request)));
    });
    addRoute(server, "/api/v1/categories/<arg>", Method::Get,
             [this](const QString& id, const QHttpServerRequest& request) {
                 return found(catalogue_.category(id, viewer(request)));
             });
    addRoute(server, "/api/v1/collections/<arg>", Method::Get,
             [this](const QString& id, const QHttpServerRequest& request) {
                 return found(catalogue_.collection(id, viewer(request)));
             });
    addRoute(server, "/api/v1/images/<arg>", Method::Get, [this](const QString& id, const QHttpServerRequest& request) {
        return found(catalogue_.image(id, viewer(request)));
    });
    addRoute(server, "/api/v1/search", Method::Get, [this](const QHttpServerRequest& request) {
        // Decoded in full, so "red%20fox" is searched as "red fox"; without the parameter the text
        // is empty.
        return QHttpServerResponse(catalogue_.search(request.query().queryItemValue(
            QStringLiteral("query"), QUrl::FullyDecoded)));
    });
    addRoute(server, "/api/v1/favorites", Method::Get, [this](const QHttpServerRequest& request) {
        const QString account = viewer(request);
        return account.isEmpty() ? unauthorized() : QHttpServerResponse(catalogue_.favorites(account));
    });
    // The collection as a change of its likes left it; the change is kept before it is told.
    const auto likesChanged = [this](Catalogue::Change change, const QString& id, const QString& account) {
        switch (change) {
        case Catalogue::Change::done:
            break;
        case Catalogue::Change::refused:
            // The token may have ended while the change waited.
            return catalogue_.isAccount(account) ? failure(Status::NotFound, QStringLiteral("unknown id")) : unauthorized();
        case Catalogue::Change::notKept:
            return notKept();
        case Catalogue::Change::locked:
            return lockedOut();
        }
        // Only a change that was made gets here. The collection is read after it, so the answer
        // shows the new likes.
        return found(catalogue_.collection(id, account));
    };
    // The change made now, or once another program lets go of the file.
    const auto change = [this, likesChanged](const QString& id, const QString& account, const AnswerQueue::Answer& send,
                                             std::function<Catalogue::Change()> attempt) {
        // The copy of `send` keeps the answer alive, and with it the hold on the connection, until
        // the change is settled.
        answers_.change(std::move(attempt), [likesChanged, id, account, send](Catalogue::Change change) {
            send(likesChanged(change, id, account));
        });
    };
    // Makes the handler for both routes below, PUT with true and DELETE with false. It copies
    // `change`, since the handlers live on after addTo has returned.
    auto likeAll = [this, change](bool liked) {
        return [this, liked, change](const QString& id, const QHttpServerRequest& request, QHttpServerResponder&& given) {
            const auto send = answers_.later(std::move(given), request);
            const QString account = viewer(request);
            if (account.isEmpty())
                return send(unauthorized());
            // Captures copies, not the request: the attempt may run again after this handler has
            // returned.
            change(id, account, send, [this, account, id, liked] { return catalogue_.likeAll(account, id, liked); });
        };
    };
    server.route("/api/v1/collections/<arg>/like", Method::Put, likeAll(true));
    server.route("/api/v1/collections/<arg>/like", Method::Delete, likeAll(false));
    server.route("/api/v1/collections/<arg>/likes", Method::Post,
                 [this, change](const QString& id, const QHttpServerRequest& request, QHttpServerResponder&& given) {
                     // Taken before the checks, so that the refusals leave through the same answer
                     // and in the order of the connection's requests.
                     const auto send = answers_.later(std::move(given), request);
                     const QString account = viewer(request);
                     if (account.isEmpty())
                         return send(unauthorized());
                     QJsonParseError error;
                     const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
                     if (error.error != QJsonParseError::NoError || !document.isObject())
                         return send(failure(Status::BadRequest, QStringLiteral("the body must be a JSON object")));
                     const QJsonObject body = document.object();
                     const auto insert = textList(body.value(QStringLiteral("insert")));
                     const auto remove = textList(body.value(QStringLiteral("delete")));
                     // {"insert":["a"]} passes with nothing to remove, while {"insert":"a"} is
                     // refused because its value is no list.
                     if (!insert || !remove)
                         return send(failure(Status::BadRequest, QStringLiteral("insert and delete must list ids")));
                     // Both lists go into one attempt, so a retry after a lock repeats the whole
                     // edit.
                     change(id, account, send, [this, account, id, insert = *insert, remove = *remove] {
                         return catalogue_.editLikes(account, id, insert, remove);
                     });
                 });
    addRoute(server, "/pictures/<arg>/<arg>", Method::Get, [this](const QString& id, const QString& file) {
        // "large.jpg" asks for the kind "large". A file with another ending gives an empty kind,
        // which is still put to the catalogue.
        const QString kind = file.endsWith(QLatin1String(".jpg")) ? file.chopped(4) : QString();
        const auto picture = catalogue_.picture(id, kind);
        if (!picture)
            return failure(Status::NotFound, QStringLiteral("no such picture"));
        return QHttpServerResponse("image/jpeg", *picture);
    });
}

// The account token the request bears, or empty when the header is absent, of another scheme, or
// names no account. Reads pass the empty text on as a viewer without an account; favorites and the
// like routes answer it with 401.
QString CatalogueRoutes::viewer(const QHttpServerRequest& request) const
{
    const QByteArray header = request.value("Authorization");
    const QByteArray prefix = "Bearer ";
    if (!header.startsWith(prefix))
        return {};
    const QString token = QString::fromUtf8(header.mid(prefix.size()).trimmed());
    // Checked at each request, so a token that has ended stops counting at once.
    return catalogue_.isAccount(token) ? token : QString();
}

} // namespace velora::catalogue::detail
