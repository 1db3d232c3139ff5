#pragma once

#include <QHostInfo>

namespace velora::test {

// A bare container without /etc/hosts resolves no "localhost": tests ask for it by name only where
// it resolves.
inline bool localhostResolves()
{
    return !QHostInfo::fromName(QStringLiteral("localhost")).addresses().isEmpty();
}

} // namespace velora::test
