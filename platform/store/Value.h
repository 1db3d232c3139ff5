#pragma once

#include "foundation/Date.h"

#include <QString>
#include <cstdint>
#include <map>
#include <variant>

namespace velora::store {

// An absent optional value (the null marker of partial updates and predicate arguments).
using Null = std::monostate;

// One field value: absent, text, integer, boolean or date.
using Value = std::variant<Null, QString, std::int64_t, bool, Date>;

// Field values by property name, as taken by create-from-map and partial updates.
using ValueMap = std::map<QString, Value>;

inline bool isNull(const Value& value) { return std::holds_alternative<Null>(value); }

// Short description of a value for error messages.
QString describe(const Value& value);

} // namespace velora::store
