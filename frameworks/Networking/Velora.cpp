/*
 * Translates a catalogue call into the parts of an HTTP request: method, URL, body and need for a
 * token. Each part is derived from the same case, with the argument or the sets of ids filling it
 * in. A new case has to be considered in each of them, since the method falls back to GET and
 * authentication to optional.
 */
#include "Velora.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace velora {

namespace {

// Encodes slashes too: "a/b" becomes "a%2Fb" and stays a single path segment.
QByteArray segment(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

// A QSet has no fixed iteration order; sorting makes the same ids give the same body.
QJsonArray sorted(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

Velora Velora::editLikes(QString clnId, QSet<QString> insertIds, QSet<QString> deleteIds)
{
    Velora target(Case::editLikes, std::move(clnId));
    target.insertIds_ = std::move(insertIds);
    target.deleteIds_ = std::move(deleteIds);
    return target;
}

QByteArray Velora::method() const
{
    switch (case_) {
    case Case::like:
        return "PUT";
    case Case::unlike:
        return "DELETE";
    case Case::editLikes:
        return "POST";
    default:
        return "GET";
    }
}

QUrl Velora::url(const QUrl& baseUrl) const
{
    QByteArray path = "api/v1/";
    switch (case_) {
    case Case::section: path += "sections/" + segment(argument_); break;
    case Case::category: path += "categories/" + segment(argument_); break;
    case Case::collection: path += "collections/" + segment(argument_); break;
    case Case::image: path += "images/" + segment(argument_); break;
    case Case::editLikes: path += "collections/" + segment(argument_) + "/likes"; break;
    case Case::like:
    case Case::unlike: path += "collections/" + segment(argument_) + "/like"; break;
    case Case::sections: path += "sections"; break;
    case Case::favorites: path += "favorites"; break;
    case Case::categories: path += "categories"; break;
    case Case::search: path += "search?query=" + QUrl::toPercentEncoding(argument_); break;
    }
    // A query or fragment left on the base would swallow the appended path. A base path of /x
    // gives /x/api/v1/sections, with or without its closing slash.
    QByteArray base = baseUrl.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!base.endsWith('/'))
        base += '/';
    // The bytes are already percent-encoded, so they are parsed as they stand.
    return QUrl::fromEncoded(base + path, QUrl::StrictMode);
}

QByteArray Velora::body() const
{
    // The empty body makes Provider leave out Content-Type; editLikes with both sets empty still
    // sends two empty arrays.
    if (case_ != Case::editLikes)
        return {};
    return QJsonDocument(QJsonObject{{QStringLiteral("insert"), sorted(insertIds_)},
                                     {QStringLiteral("delete"), sorted(deleteIds_)}})
        .toJson(QJsonDocument::Compact);
}

Velora::Authentication Velora::authentication() const
{
    switch (case_) {
    case Case::favorites:
    case Case::like:
    case Case::unlike:
    case Case::editLikes:
        return Authentication::required;
    case Case::search:
        // A search goes without the token even when one is stored.
        return Authentication::none;
    default:
        return Authentication::optional;
    }
}

} // namespace velora
