/*
 * Builds class declarations and checks them as a set. The chained ClassSchema calls only collect
 * properties, with target names still unresolved; the Schema constructor then validates the names,
 * turns them into indexes and records which links and lists point at each class. A Schema built
 * from classes is therefore either fully resolved or not built at all, since any fault throws.
 */
#include "store/Schema.h"

#include "store/StoreError.h"

#include <QRegularExpression>
#include <QSet>

namespace velora::store {

namespace {

void requireIdentifier(const QString& name, const char* what)
{
    // Names become quoted SQL identifiers and parts of table names, so keep them plain.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw StoreError(QStringLiteral("Invalid %1 name \"%2\"").arg(QLatin1String(what), name));
}

// Leaves targetClass and originIndex at -1, since the other classes are not known until the Schema
// is built.
Property declared(const QString& name, PropertyType type, bool optional, const QString& target = {}, const QString& origin = {})
{
    Property property;
    property.name = name;
    property.type = type;
    property.optional = optional;
    property.target = target;
    property.originProperty = origin;
    return property;
}

} // namespace

ClassSchema::ClassSchema(QString name, QString primaryKey)
    : name_(std::move(name)), primaryKey_(std::move(primaryKey))
{
}

ClassSchema& ClassSchema::add(Property property)
{
    properties_.push_back(std::move(property));
    return *this;
}

ClassSchema& ClassSchema::string(const QString& name) { return add(declared(name, PropertyType::String, false)); }
ClassSchema& ClassSchema::optionalString(const QString& name) { return add(declared(name, PropertyType::String, true)); }
ClassSchema& ClassSchema::integer(const QString& name) { return add(declared(name, PropertyType::Integer, false)); }
ClassSchema& ClassSchema::boolean(const QString& name) { return add(declared(name, PropertyType::Bool, false)); }
ClassSchema& ClassSchema::optionalBoolean(const QString& name) { return add(declared(name, PropertyType::Bool, true)); }
ClassSchema& ClassSchema::date(const QString& name) { return add(declared(name, PropertyType::Date, false)); }

ClassSchema& ClassSchema::link(const QString& name, const QString& targetClass)
{
    // A link is always optional, because it may point at nothing.
    return add(declared(name, PropertyType::Link, true, targetClass));
}

ClassSchema& ClassSchema::list(const QString& name, const QString& targetClass)
{
    return add(declared(name, PropertyType::List, false, targetClass));
}

ClassSchema& ClassSchema::inverse(const QString& name, const QString& originClass, const QString& originList)
{
    return add(declared(name, PropertyType::Inverse, false, originClass, originList));
}

ClassSchema& ClassSchema::indexed(const QString& name)
{
    // The property has to be declared earlier in the chain, as in
    // string("title").indexed("title"); the other order throws.
    const int index = propertyIndex(name);
    if (index < 0 || !properties_[size_t(index)].isScalar())
        throw StoreError(QStringLiteral("Cannot index \"%1\" of class %2: no such scalar property").arg(name, name_));
    properties_[size_t(index)].indexed = true;
    return *this;
}

int ClassSchema::propertyIndex(const QString& name) const
{
    for (size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i].name == name)
            return int(i);
    return -1;
}

// The pointer leads into the property vector, so adding another property to this class can leave
// it dangling.
const Property* ClassSchema::property(const QString& name) const
{
    const int index = propertyIndex(name);
    return index < 0 ? nullptr : &properties_[size_t(index)];
}

// incoming_ takes its size from the classes_ member, which works because classes_ is declared
// first in the class; swapping the two members would read a vector not yet constructed.
Schema::Schema(std::vector<ClassSchema> classes, int version)
    : classes_(std::move(classes)), incoming_(classes_.size()), version_(version)
{
    if (version_ < 1)
        throw StoreError(QStringLiteral("Schema version must be at least 1"));
    QSet<QString> classNames;
    for (const auto& cls : classes_) {
        requireIdentifier(cls.name(), "class");
        if (classNames.contains(cls.name()))
            throw StoreError(QStringLiteral("Class %1 is declared twice").arg(cls.name()));
        classNames.insert(cls.name());
    }
    for (size_t c = 0; c < classes_.size(); ++c) {
        auto& cls = classes_[c];
        QSet<QString> names;
        for (auto& property : cls.properties_) {
            requireIdentifier(property.name, "property");
            if (names.contains(property.name))
                throw StoreError(QStringLiteral("Property %1.%2 is declared twice").arg(cls.name(), property.name));
            names.insert(property.name);
            if (property.isScalar())
                continue;
            // The lookup searches the whole set, so a class may name itself or one declared after
            // it.
            property.targetClass = classIndex(property.target);
            if (property.targetClass < 0)
                throw StoreError(QStringLiteral("Property %1.%2 names unknown class %3")
                                     .arg(cls.name(), property.name, property.target));
        }
        const Property* key = cls.property(cls.primaryKey());
        // The key property must exist, be text and not be optional; a class without one is
        // refused.
        if (!key || key->type != PropertyType::String || key->optional)
            throw StoreError(QStringLiteral("Primary key %1.%2 must be a text property").arg(cls.name(), cls.primaryKey()));
    }
    // A second pass, because checking an inverse reads the targetClass of a list that may belong
    // to a later class, which the first pass would not have resolved yet.
    for (size_t c = 0; c < classes_.size(); ++c) {
        auto& cls = classes_[c];
        for (size_t p = 0; p < cls.properties_.size(); ++p) {
            auto& property = cls.properties_[p];
            if (property.type == PropertyType::Inverse) {
                const auto& origin = classes_[size_t(property.targetClass)];
                property.originIndex = origin.propertyIndex(property.originProperty);
                const Property* list = property.originIndex < 0 ? nullptr : &origin.properties()[size_t(property.originIndex)];
                // The list must point back at this very class. With Image as class 0, its list
                // "sources" as property 2, and Source as class 1, an inverse on Source naming
                // Image and "sources" gets originIndex 2 and passes, as the list's targetClass is
                // 1.
                if (!list || list->type != PropertyType::List || list->targetClass != int(c))
                    throw StoreError(QStringLiteral("Inverse %1.%2 needs a list %3.%4 of %1")
                                         .arg(cls.name(), property.name, origin.name(), property.originProperty));
            } else if (!property.isScalar()) {
                // In the same example incoming_[1] receives {0, 2}. Inverses add no entry, being
                // another view of a list that is entered itself.
                incoming_[size_t(property.targetClass)].push_back({int(c), int(p)});
            }
        }
    }
}

int Schema::classIndex(const QString& name) const
{
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].name() == name)
            return int(i);
    return -1;
}

// For callers that go on to use the index: objectClass() and incoming() do no range check, so a -1
// must not reach them.
int Schema::requireClass(const QString& name) const
{
    const int index = classIndex(name);
    if (index < 0)
        throw StoreError(QStringLiteral("Unknown class %1").arg(name));
    return index;
}

} // namespace velora::store
