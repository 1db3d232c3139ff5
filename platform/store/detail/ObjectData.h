#pragma once

#include "store/Object.h"

#include <map>

namespace velora::store::detail {

struct ObjectData {
    QString className;

    // Unmanaged: the fields set so far.
    struct Field {
        enum Kind { Scalar, Link, List } kind = Scalar;
        Value value;
        std::optional<Object> link;
        std::vector<Object> list;
    };
    std::map<QString, Field> fields;

    // Managed: the row and its column values (links as target row ids), by property index.
    std::shared_ptr<Connection> connection;
    int classIndex = -1;
    std::int64_t row = 0;
    bool valid = false;
    std::vector<Value> values;
};

} // namespace velora::store::detail
