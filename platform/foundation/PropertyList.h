#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QVariant>

namespace velora {

class PropertyListError : public Error {
public:
    using Error::Error;
};

// Reads an XML or binary property list into the defaults store's value types: bool, qint64,
// double, QString, Date, QByteArray, QVariantList and QVariantMap. An integer outside qint64
// reads as an invalid QVariant, so it matches no type.
// Throws PropertyListError when the data is not a property list of those types, or nests
// containers more than 64 deep.
QVariant readPropertyList(const QByteArray& data);

} // namespace velora
