#pragma once

#include "store/Query.h"
#include "store/Schema.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <vector>

namespace velora::store::detail {

class Statement;

// One SQL parameter of a compiled query: either a caller argument (checked against the
// property it is compared with when bound) or a literal taken from the predicate text.
struct Parameter {
    int argument = -1;
    Value literal;
    PropertyType type = PropertyType::String;
    bool count = false;
    QString property;  // "Class.name", for error messages
};

struct CompiledQuery {
    QString selectSql;  // yields the matching rowids in query order
    QString countSql;
    std::vector<Parameter> parameters;  // parameter N is ?N+1
    int argumentCount = 0;
    std::vector<int> classes;  // every class the predicate or sort reaches

    // Throws StoreError on a wrong argument count or type.
    void check(const std::vector<Value>& arguments) const;
    void bind(Statement& statement, const std::vector<Value>& arguments) const;
};

// Compiled queries of one schema, keyed by class, predicate text and sort; each text is parsed once.
class QueryCache {
public:
    explicit QueryCache(const Schema& schema) : schema_(schema) {}
    // Throws StoreError for a malformed predicate or an unknown property.
    std::shared_ptr<const CompiledQuery> compiled(int classIndex, const Query& query);

private:
    const Schema& schema_;
    std::mutex mutex_;
    QHash<QString, std::shared_ptr<const CompiledQuery>> compiled_;
};

} // namespace velora::store::detail
