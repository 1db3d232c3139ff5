#pragma once

#include "store/Schema.h"
#include "store/detail/Predicate.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

namespace velora::store::detail {

class Notifier;

// The SQL of one list property.
struct ListSql {
    QString table;         // empty for anything but a list
    QString targets;       // targets of an owner, in order
    QString owners;        // owners of a target, in database order
    QString insert;        // owner, position, target
    QString clear;         // every entry of an owner
    QString removeTarget;  // every entry of a target, returning the owners
    QString ownedTargets;  // targets of a set of owners given as a JSON array
    bool seen = false;     // some class reads this list back through an inverse property
};

// A class that reads a list of another class back through an inverse property.
struct InverseEdge {
    int seeingClass = -1;
    int list = -1;  // the list property of the owning class
};

// The SQL of one class, built once from the schema.
struct ClassLayout {
    QString table;
    std::vector<int> columns;  // properties stored as columns (scalars and links), in order
    std::vector<ListSql> lists;  // by property index
    QString selectRow;    // columns by _rowid
    QString findKey;      // _rowid and columns by primary key
    QString insert;       // columns
    QString update;       // columns, then _rowid
    QString remove;       // by _rowid
    QStringList createStatements;
};

// What every connection to one file shares.
struct Shared {
    Shared(QString path, Schema schema, std::chrono::milliseconds lockWait);

    QString path;
    Schema schema;
    std::chrono::milliseconds lockWait;
    std::vector<ClassLayout> layouts;
    QueryCache queries{schema};
    std::shared_ptr<Notifier> notifier;
    // Classes whose changed rows can make rows of class i changed: i and every class its links,
    // lists and inverse properties reach, transitively.
    std::vector<std::vector<bool>> reach;
    // By owning class: the classes that see its lists through inverse properties.
    std::vector<std::vector<InverseEdge>> seenBy;
};

} // namespace velora::store::detail
