/*
 * Turns the row ids of a result into objects, loading each from the connection when asked.
 */
#include "store/Results.h"

#include "store/Connection.h"
#include "store/StoreError.h"

namespace velora::store {

Object Results::at(qsizetype index) const
{
    if (index < 0 || index >= size())
        throw StoreError(QStringLiteral("Result index %1 out of range (size %2)").arg(index).arg(size()));
    return connection_->load(classIndex_, (*rows_)[size_t(index)]);
}

std::optional<Object> Results::first() const
{
    if (isEmpty())
        return std::nullopt;
    return at(0);
}

std::vector<Object> Results::objects() const
{
    std::vector<Object> objects;
    objects.reserve(size_t(size()));
    for (qsizetype i = 0; i < size(); ++i) {
        Object object = at(i);
        // Deleted rows are skipped, so this vector can be shorter than size() and its positions
        // can differ from those at() takes.
        if (object.isValid())
            objects.push_back(std::move(object));
    }
    return objects;
}

ResultsReference Results::threadSafeReference() const
{
    // A default-constructed result has no connection and gives an empty reference.
    if (!connection_)
        return {};
    return ResultsReference(connection_->shared_, classIndex_, rows_);
}

} // namespace velora::store
