/*
 * Implements one object type over two kinds of data: fields set in code, kept by name, and a
 * stored row, whose values are kept by property index. Reads branch on whether the data has a
 * connection; the managed branch passes through managedValue, which makes the checks, and then
 * asks the connection for linked objects. Writes pass through unmanagedField, which refuses stored
 * rows.
 */
#include "store/Object.h"

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/detail/ObjectData.h"
#include "store/detail/Shared.h"

namespace velora::store {

namespace {

// One bit per type, so a set of accepted types fits in an int: String gives 1, Integer 2, Bool 4,
// Date 8.
int typeBit(PropertyType type) { return 1 << int(type); }

} // namespace

Object::Object(const QString& className) : d(std::make_shared<detail::ObjectData>())
{
    d->className = className;
}

Object::Object(std::shared_ptr<detail::ObjectData> data) : d(std::move(data)) {}

const QString& Object::className() const { return d->className; }
bool Object::isManaged() const { return d->connection != nullptr; }
bool Object::isValid() const { return !isManaged() || d->valid; }

bool operator==(const Object& a, const Object& b)
{
    if (a.d == b.d)
        return true;
    // Two loads of one row are equal only when they came from the same connection; the same row
    // read on two threads compares unequal.
    return a.isManaged() && b.isManaged() && a.d->connection == b.d->connection && a.d->classIndex == b.d->classIndex && a.d->row == b.d->row;
}

// The gate for managed reads. Thread, name and type are checked before deletion, so a wrong name
// or type is reported even when the row is gone. Reading an Integer property as text tests mask 1
// against bit 2, gets 0 and throws.
Value Object::managedValue(const QString& name, int typeMask) const
{
    d->connection->checkThread();
    const ClassSchema& cls = d->connection->schema().objectClass(d->classIndex);
    const int index = cls.propertyIndex(name);
    if (index < 0)
        throw StoreError(QStringLiteral("Unknown property \"%1\" of class %2").arg(name, cls.name()));
    if (!(typeMask & typeBit(cls.properties()[size_t(index)].type)))
        throw StoreError(QStringLiteral("%1.%2 is not of the type read").arg(cls.name(), name));
    if (!d->valid)
        throw StoreError(QStringLiteral("The %1 object was deleted").arg(cls.name()));
    return d->values[size_t(index)];
}

Value Object::value(const QString& name) const
{
    if (isManaged()) {
        // The four bits add up to 15; links, lists and inverses have higher bits and are refused
        // here.
        const int scalars = typeBit(PropertyType::String) | typeBit(PropertyType::Integer) | typeBit(PropertyType::Bool) | typeBit(PropertyType::Date);
        return managedValue(name, scalars);
    }
    // A name never set gives null, and so does one set as a link or list, because those setters
    // store an empty value beside their content.
    const auto it = d->fields.find(name);
    return it == d->fields.end() ? Value{} : it->second.value;
}

namespace {

// Gives the value only when it holds exactly T. Null becomes nullopt, and so does a value of
// another type on an unmanaged object, where no schema is consulted; the callers then turn it into
// their default or pass it on.
template <class T>
std::optional<T> read(const Value& value)
{
    if (const auto* typed = std::get_if<T>(&value))
        return *typed;
    return std::nullopt;
}

} // namespace

QString Object::string(const QString& name) const
{
    const Value v = isManaged() ? managedValue(name, typeBit(PropertyType::String)) : value(name);
    return read<QString>(v).value_or(QString());
}

std::optional<QString> Object::optionalString(const QString& name) const
{
    // Keeps null apart from an empty string, which string() does not.
    return read<QString>(isManaged() ? managedValue(name, typeBit(PropertyType::String)) : value(name));
}

std::int64_t Object::integer(const QString& name) const
{
    return read<std::int64_t>(isManaged() ? managedValue(name, typeBit(PropertyType::Integer)) : value(name)).value_or(0);
}

bool Object::boolean(const QString& name) const
{
    return read<bool>(isManaged() ? managedValue(name, typeBit(PropertyType::Bool)) : value(name)).value_or(false);
}

std::optional<bool> Object::optionalBoolean(const QString& name) const
{
    return read<bool>(isManaged() ? managedValue(name, typeBit(PropertyType::Bool)) : value(name));
}

Date Object::date(const QString& name) const
{
    return read<Date>(isManaged() ? managedValue(name, typeBit(PropertyType::Date)) : value(name)).value_or(Date());
}

std::optional<Object> Object::link(const QString& name) const
{
    if (!isManaged()) {
        const auto it = d->fields.find(name);
        return it == d->fields.end() ? std::nullopt : it->second.link;
    }
    // The stored value of a link is the row id of its target, held as an integer; the schema tells
    // which class that row belongs to.
    const Value target = managedValue(name, typeBit(PropertyType::Link));
    if (isNull(target))
        return std::nullopt;
    const int targetClass = d->connection->schema().objectClass(d->classIndex).property(name)->targetClass;
    return d->connection->load(targetClass, std::get<std::int64_t>(target));
}

std::vector<Object> Object::list(const QString& name) const
{
    if (!isManaged()) {
        const auto it = d->fields.find(name);
        return it == d->fields.end() ? std::vector<Object>() : it->second.list;
    }
    // Called for its checks alone: the elements are not in the row's values, so they are fetched
    // by row id below.
    managedValue(name, typeBit(PropertyType::List));
    const ClassSchema& cls = d->connection->schema().objectClass(d->classIndex);
    const int index = cls.propertyIndex(name);
    std::vector<Object> objects;
    for (std::int64_t row : d->connection->listTargets(d->classIndex, index, d->row))
        objects.push_back(d->connection->load(cls.properties()[size_t(index)].targetClass, row));
    return objects;
}

std::vector<Object> Object::inverse(const QString& name) const
{
    if (!isManaged())
        return {};
    // Again only the checks matter; the owners come from the connection, and targetClass is here
    // the class that owns the list.
    managedValue(name, typeBit(PropertyType::Inverse));
    const ClassSchema& cls = d->connection->schema().objectClass(d->classIndex);
    const int index = cls.propertyIndex(name);
    std::vector<Object> objects;
    for (std::int64_t row : d->connection->inverseOwners(d->classIndex, index, d->row))
        objects.push_back(d->connection->load(cls.properties()[size_t(index)].targetClass, row));
    return objects;
}

namespace {

// Every setter gets its field here, so a managed object throws before anything changes. An unknown
// name creates the field.
detail::ObjectData::Field& unmanagedField(detail::ObjectData& data, const QString& name)
{
    if (data.connection)
        throw StoreError(QStringLiteral("Stored %1 objects change only through Connection writes").arg(data.className));
    return data.fields[name];
}

} // namespace

Object& Object::set(const QString& name, const Value& value)
{
    auto& field = unmanagedField(*d, name);
    // Replaces the field whole, so a link or list set earlier under this name is dropped.
    field = {detail::ObjectData::Field::Scalar, value, std::nullopt, {}};
    return *this;
}

Object& Object::setLink(const QString& name, const std::optional<Object>& target)
{
    auto& field = unmanagedField(*d, name);
    field = {detail::ObjectData::Field::Link, Value{}, target, {}};
    return *this;
}

Object& Object::setList(const QString& name, std::vector<Object> elements)
{
    auto& field = unmanagedField(*d, name);
    field = {detail::ObjectData::Field::List, Value{}, std::nullopt, std::move(elements)};
    return *this;
}

Object& Object::append(const QString& name, const Object& element)
{
    // Unlike setList this keeps the elements already there, and it starts a new list when the name
    // is unset.
    auto& field = unmanagedField(*d, name);
    field.kind = detail::ObjectData::Field::List;
    field.list.push_back(element);
    return *this;
}

ObjectReference Object::threadSafeReference() const
{
    if (!isManaged())
        throw StoreError(QStringLiteral("Only stored objects have thread-safe references"));
    // Carries the shared store, class and row but not the connection, which belongs to one thread.
    return ObjectReference(d->connection->shared_, d->classIndex, d->row);
}

} // namespace velora::store
