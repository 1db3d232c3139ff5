/*
 * Reads a file through KeptFolder, which checks it first, and parses it as JSON whose top level
 * must be an object. Content of another kind ends in an Error that names the path and what was
 * wrong.
 */
#include "JsonFile.h"

#include "foundation/Error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::catalogue {

QString jsonKindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    // An undefined value is what looking up an absent key gives, hence the wording.
    return QStringLiteral("missing");
}

QJsonObject readJsonObject(const KeptFolder& folder, const QString& name, QByteArray* text)
{
    const QString path = folder.pathOf(name);
    const QByteArray bytes = folder.read(name);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("%1 is not a JSON object: %2").arg(path, error.errorString()));
    // A parsed document holds an object or an array, so what is no object can be shown as its
    // array.
    if (!document.isObject())
        throw Error(QStringLiteral("%1 is %2, not a JSON object").arg(path, jsonKindOf(QJsonValue(document.array()))));
    // Set last, so a failed read leaves the caller's text untouched.
    if (text)
        *text = bytes;
    return document.object();
}

} // namespace velora::catalogue
