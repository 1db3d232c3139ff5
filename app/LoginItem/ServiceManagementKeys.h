#pragma once

#include <QString>

// Keys of a login job's description.
namespace velora::ServiceManagementKeys {

inline const QString onDemand = QStringLiteral("OnDemand");
inline const QString label = QStringLiteral("Label");

} // namespace velora::ServiceManagementKeys
