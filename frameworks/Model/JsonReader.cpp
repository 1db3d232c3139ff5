/*
 * Checks JSON values while reading them and reports a mismatch by throwing a DecodingError. A
 * Reader holds one object and the path that led to it; each getter extends that path with its key,
 * so nested errors point at the exact value. Required getters go through required(), optional ones
 * ask has() first.
 */
#include "JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace velora::json {

void fail(const QString& path, const QString& problem)
{
    // With path "tags[2]" the message reads "tags[2]: expected a text"; at the root, where the
    // path is empty, it is the problem alone.
    throw DecodingError(path.isEmpty() ? problem : path + QStringLiteral(": ") + problem);
}

QString text(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        fail(path, QStringLiteral("expected a text"));
    QString result = value.toString();
    // The size counts UTF-16 units, and a text of exactly 65536 units still passes.
    if (result.size() > kMaxTextLength)
        fail(path, QStringLiteral("text longer than %1 characters").arg(kMaxTextLength));
    return result;
}

QUrl webUrl(const QJsonValue& value, const QString& path)
{
    // Strict mode makes QUrl reject malformed text instead of repairing it.
    const QUrl url(text(value, path), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        fail(path, QStringLiteral("expected an absolute http or https URL"));
    return url;
}

Reader::Reader(const QJsonValue& value, QString path) : path_(std::move(path))
{
    if (!value.isObject())
        fail(path_, QStringLiteral("expected an object"));
    object_ = value.toObject();
}

QString Reader::path(const char* key) const
{
    // Path "segments[2]" and key "urls" give "segments[2].urls"; at the root the key stands alone.
    return path_.isEmpty() ? QString::fromLatin1(key) : path_ + QLatin1Char('.') + QLatin1String(key);
}

bool Reader::has(const char* key) const
{
    // An absent key yields an undefined value, which differs from an explicit null, so both are
    // tested.
    const QJsonValue value = object_.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
}

QJsonValue Reader::required(const char* key) const
{
    if (!has(key))
        fail(path(key), QStringLiteral("missing"));
    return object_.value(QLatin1String(key));
}

QString Reader::identifier(const char* key) const
{
    QString id = string(key);
    if (id.isEmpty())
        fail(path(key), QStringLiteral("empty id"));
    return id;
}

std::optional<QString> Reader::optionalString(const char* key) const
{
    if (!has(key))
        return std::nullopt;
    return text(object_.value(QLatin1String(key)), path(key));
}

std::optional<bool> Reader::optionalBool(const char* key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = object_.value(QLatin1String(key));
    if (!value.isBool())
        fail(path(key), QStringLiteral("expected true or false"));
    return value.toBool();
}

std::optional<qint64> Reader::optionalInteger(const char* key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = object_.value(QLatin1String(key));
    const double number = value.toDouble();
    // Beyond 2^53 a JSON number no longer names one integer.
    constexpr double kLimit = 9007199254740992.0;
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > kLimit)
        fail(path(key), QStringLiteral("expected an integer"));
    return qint64(number);
}

QJsonObject Reader::object(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        fail(path(key), QStringLiteral("expected an object"));
    return value.toObject();
}

QJsonValue parse(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        fail({}, QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    // A parsed document holds either an array or an object, so whatever is not an array is
    // returned as an object.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace velora::json
