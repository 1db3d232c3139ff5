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
// double, QString, Date, QByteArray, QVariantList and QVariantMap.
// Throws PropertyListError when the data is not a property list of those types.
QVariant readPropertyList(const QByteArray& data);

} // namespace velora
