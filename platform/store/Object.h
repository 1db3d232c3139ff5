#pragma once

#include "store/ThreadSafeReference.h"
#include "store/Value.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velora::store {

class Connection;
namespace detail { struct ObjectData; }

// A stored object, by reference like a class instance: copies share one object.
// Unmanaged (built in code, then written with Connection::add) it holds what was set; unset
// fields read as their type's default. Managed (read from a connection) it holds its row's
// values as read, and reads links, lists and inverse links through its connection, so it
// belongs to that connection's thread. A managed object whose row was deleted before it was
// read is invalid, and reading its fields throws.
class Object {
public:
    explicit Object(const QString& className);

    const QString& className() const;
    bool isManaged() const;
    bool isValid() const;

    // Reads; on a managed object an unknown name or a read of the wrong type throws StoreError.
    Value value(const QString& name) const;
    QString string(const QString& name) const;
    std::optional<QString> optionalString(const QString& name) const;
    std::int64_t integer(const QString& name) const;
    bool boolean(const QString& name) const;
    std::optional<bool> optionalBoolean(const QString& name) const;
    Date date(const QString& name) const;
    std::optional<Object> link(const QString& name) const;
    std::vector<Object> list(const QString& name) const;
    // Owners of this object through an inverse link, in their database order; empty when unmanaged.
    std::vector<Object> inverse(const QString& name) const;

    // Writes, on unmanaged objects only (a managed object throws StoreError); names and types
    // are checked against the schema when the object is added.
    Object& set(const QString& name, const Value& value);
    Object& setLink(const QString& name, const std::optional<Object>& target);
    Object& setList(const QString& name, std::vector<Object> elements);
    Object& append(const QString& name, const Object& element);

    // A handle to this managed object for another thread; throws StoreError when unmanaged.
    ObjectReference threadSafeReference() const;

    // Same managed row, or the same unmanaged instance.
    friend bool operator==(const Object& a, const Object& b);

private:
    friend class Connection;
    explicit Object(std::shared_ptr<detail::ObjectData> data);
    Value managedValue(const QString& name, int typeMask) const;

    std::shared_ptr<detail::ObjectData> d;
};

} // namespace velora::store
