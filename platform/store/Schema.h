#pragma once

#include <QString>
#include <vector>

namespace velora::store {

enum class PropertyType { String, Integer, Bool, Date, Link, List, Inverse };

struct Property {
    QString name;
    PropertyType type = PropertyType::String;
    bool optional = false;
    bool indexed = false;
    QString target;          // Link, List: the target class; Inverse: the class that owns the list
    QString originProperty;  // Inverse: the list of `target` whose elements see this class
    // Resolved by Schema: index of `target` in the schema, and of `originProperty` in that class.
    int targetClass = -1;
    int originIndex = -1;

    bool isScalar() const { return type != PropertyType::Link && type != PropertyType::List && type != PropertyType::Inverse; }
    bool isToMany() const { return type == PropertyType::List || type == PropertyType::Inverse; }
    // Stored as a column of the class table (scalars and links); lists live in their own table.
    bool hasColumn() const { return isScalar() || type == PropertyType::Link; }
};

// One stored class, declared in code:
//   ClassSchema("Image", "id").string("id").optionalBoolean("liked").list("sources", "Source")
class ClassSchema {
public:
    ClassSchema(QString name, QString primaryKey);

    ClassSchema& string(const QString& name);
    ClassSchema& optionalString(const QString& name);
    ClassSchema& integer(const QString& name);
    ClassSchema& boolean(const QString& name);
    ClassSchema& optionalBoolean(const QString& name);
    ClassSchema& date(const QString& name);
    ClassSchema& link(const QString& name, const QString& targetClass);
    ClassSchema& list(const QString& name, const QString& targetClass);
    // The objects of `originClass` whose list `originList` holds this object, in their database order.
    ClassSchema& inverse(const QString& name, const QString& originClass, const QString& originList);
    // Marks an already declared scalar property as indexed.
    ClassSchema& indexed(const QString& name);

    const QString& name() const { return name_; }
    const QString& primaryKey() const { return primaryKey_; }
    const std::vector<Property>& properties() const { return properties_; }
    int propertyIndex(const QString& name) const;  // -1 when unknown
    const Property* property(const QString& name) const;
    int primaryKeyIndex() const { return propertyIndex(primaryKey_); }

private:
    friend class Schema;
    ClassSchema& add(Property property);

    QString name_;
    QString primaryKey_;
    std::vector<Property> properties_;
};

// A link or list of class `fromClass` (property `property`) that points at some class.
struct IncomingEdge {
    int fromClass = -1;
    int property = -1;
};

// The checked set of stored classes plus the schema version recorded in the file.
class Schema {
public:
    Schema() = default;
    // Throws StoreError when a name is malformed or repeated, a primary key is not a text
    // property, a target class is missing, or an inverse names no list pointing back.
    explicit Schema(std::vector<ClassSchema> classes, int version = 1);

    int version() const { return version_; }
    const std::vector<ClassSchema>& classes() const { return classes_; }
    int classIndex(const QString& name) const;  // -1 when unknown
    const ClassSchema& objectClass(int index) const { return classes_[size_t(index)]; }
    // Throws StoreError for an unknown class.
    int requireClass(const QString& name) const;
    // Links and lists of any class that point at class `index`.
    const std::vector<IncomingEdge>& incoming(int index) const { return incoming_[size_t(index)]; }

private:
    std::vector<ClassSchema> classes_;
    std::vector<std::vector<IncomingEdge>> incoming_;
    int version_ = 1;
};

} // namespace velora::store
