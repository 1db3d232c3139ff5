#pragma once

#include <QString>
#include <source_location>
#include <typeinfo>

namespace velora {

namespace detail {
[[noreturn]] void undefinedReached(const std::type_info& type, const QString& hint,
                                   const std::source_location& location);
}

// The type name without its namespaces ("velora::Section" reads "Section").
QString unqualifiedTypeName(const std::type_info& type);

// Stands where the type system wants a value on a path that must never run: stops the
// program with "undefined <Type>" and, when given, ": <hint>", naming the caller's file and line.
template <class T>
[[noreturn]] T undefined(const QString& hint = {},
                         const std::source_location& location = std::source_location::current())
{
    detail::undefinedReached(typeid(T), hint, location);
}

} // namespace velora
