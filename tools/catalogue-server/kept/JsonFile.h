#pragma once

#include "KeptFolder.h"

#include <QJsonObject>
#include <QJsonValue>

namespace velora::catalogue {

// What a JSON value is, as a message names it.
QString jsonKindOf(const QJsonValue& value);

// The object of the file `name` in `folder`, its text too where `text` is given. Throws
// velora::Error naming the file where it is not this user's alone (KeptFolder.h), cannot be read
// or holds anything but a JSON object.
QJsonObject readJsonObject(const KeptFolder& folder, const QString& name, QByteArray* text = nullptr);

} // namespace velora::catalogue
