#pragma once

#include "DecodingError.h"
#include "EnumText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace velora::json {

// Longest text accepted in any field; longer ones come only from broken or hostile servers.
inline constexpr qsizetype kMaxTextLength = 64 * 1024;

[[noreturn]] void fail(const QString& path, const QString& problem);

QString text(const QJsonValue& value, const QString& path);
// An absolute http or https URL; anything else (file:, relative, data:) is refused.
QUrl webUrl(const QJsonValue& value, const QString& path);

template <class E, std::size_t N>
E enumValue(const QJsonValue& value, const QString& path, const EnumTexts<E, N>& texts)
{
    const QString name = text(value, path);
    if (auto e = enumFromText(texts, name))
        return *e;
    fail(path, QStringLiteral("unknown value \"%1\"").arg(name.left(64)));
}

// Reads the fields of one JSON object. Absent and null count alike as "not there"; a
// present field of the wrong type is an error, never a silently dropped value.
class Reader {
public:
    Reader(const QJsonValue& value, QString path);

    QString path(const char* key) const;
    bool has(const char* key) const;
    QJsonValue required(const char* key) const;

    QString string(const char* key) const { return text(required(key), path(key)); }
    // A non-empty text; entities are looked up and stored by it.
    QString identifier(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    QUrl url(const char* key) const { return webUrl(required(key), path(key)); }
    QJsonObject object(const char* key) const;

    template <class E, std::size_t N>
    E enumeration(const char* key, const EnumTexts<E, N>& texts) const
    {
        return enumValue(required(key), path(key), texts);
    }

    // `decode(value, path)` builds one element.
    template <class Decode>
    auto array(const char* key, Decode decode) const
    {
        return elements(required(key), path(key), decode);
    }

    template <class Decode>
    auto optional(const char* key, Decode decode) const -> std::optional<decltype(decode(QJsonValue(), QString()))>
    {
        if (!has(key))
            return std::nullopt;
        return decode(object_.value(QLatin1String(key)), path(key));
    }

    template <class Decode>
    static auto elements(const QJsonValue& value, const QString& path, Decode decode)
    {
        if (!value.isArray())
            fail(path, QStringLiteral("expected an array"));
        const QJsonArray array = value.toArray();
        std::vector<decltype(decode(QJsonValue(), QString()))> result;
        result.reserve(std::size_t(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i)
            result.push_back(decode(array.at(i), path + QStringLiteral("[%1]").arg(i)));
        return result;
    }

private:
    QJsonObject object_;
    QString path_;
};

// Parses a whole document; malformed or truncated text is a DecodingError.
QJsonValue parse(const QByteArray& data);

// Decodes a whole document into one `T` or a list of `T`, through `T::fromJson`.
template <class T>
T decode(const QByteArray& data)
{
    return T::fromJson(parse(data), {});
}

template <class T>
std::vector<T> decodeList(const QByteArray& data)
{
    return Reader::elements(parse(data), {}, [](const QJsonValue& value, const QString& path) {
        return T::fromJson(value, path);
    });
}

} // namespace velora::json
