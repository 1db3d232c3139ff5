/*
 * Turns a schema into the SQL text and the class relations that connections to one store file work
 * from; no SQL runs here. Each class first gets a layout with a table of its own and a further
 * table per list property. Inverse properties are resolved only after that, since they mark lists
 * in the layouts of other classes. A last walk finds which classes each class can reach. Vectors
 * are addressed by class or property index, so they follow the schema's order.
 */
#include "store/detail/Shared.h"

#include "store/detail/Notifier.h"
#include "store/detail/Sqlite.h"

#include <QStringList>

namespace velora::store::detail {

namespace {

QString columnType(const Property& property)
{
    const QString type = property.type == PropertyType::String ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
    return property.optional ? type : type + QStringLiteral(" NOT NULL");
}

ClassLayout layoutOf(const ClassSchema& cls)
{
    ClassLayout layout;
    layout.table = quoted(cls.name());
    layout.lists.resize(cls.properties().size());
    QStringList names, definitions, placeholders, assignments;
    // AUTOINCREMENT keeps SQLite from reusing the id of a deleted row, so an id still held
    // elsewhere cannot come to mean a newer row.
    definitions << QStringLiteral("_rowid INTEGER PRIMARY KEY AUTOINCREMENT");
    for (size_t i = 0; i < cls.properties().size(); ++i) {
        const Property& property = cls.properties()[i];
        const QString column = quoted(property.name);
        if (property.type == PropertyType::List) {
            ListSql& list = layout.lists[i];
            list.table = listTable(cls.name(), property.name);
            list.targets = QStringLiteral("SELECT target FROM %1 WHERE owner = ? ORDER BY position").arg(list.table);
            list.owners = QStringLiteral("SELECT DISTINCT owner FROM %1 WHERE target = ? ORDER BY owner").arg(list.table);
            list.insert = QStringLiteral("INSERT INTO %1 (owner, position, target) VALUES (?, ?, ?)").arg(list.table);
            list.clear = QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(list.table);
            // Returns one row per deleted entry, so an owner that held the target twice comes back
            // twice. The remaining positions may have gaps, which reading in position order
            // tolerates.
            list.removeTarget = QStringLiteral("DELETE FROM %1 WHERE target = ? RETURNING owner").arg(list.table);
            // The owners arrive as one JSON parameter, so the SQL text, and with it the cached
            // statement, stays the same for any number of owners.
            list.ownedTargets = QStringLiteral("SELECT DISTINCT target FROM %1 WHERE owner IN (SELECT value FROM json_each(?))").arg(list.table);
        }
        if (!property.hasColumn())
            continue;
        // Names, placeholders and assignments grow in step with this vector, which fixes the
        // positions in the SQL. With columns {0, 2}, property 2 is result column 1 of selectRow
        // but 2 of findKey, after _rowid, and update takes _rowid as parameter 3.
        layout.columns.push_back(int(i));
        names << column;
        placeholders << QStringLiteral("?");
        assignments << column + QStringLiteral(" = ?");
        QString definition = column + QLatin1Char(' ') + columnType(property);
        if (property.name == cls.primaryKey())
            definition += QStringLiteral(" UNIQUE");
        definitions << definition;
    }
    const QString columns = names.join(QStringLiteral(", "));
    layout.selectRow = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid = ?").arg(columns, layout.table);
    layout.findKey = QStringLiteral("SELECT _rowid, %1 FROM %2 WHERE %3 = ?").arg(columns, layout.table, quoted(cls.primaryKey()));
    layout.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(layout.table, columns, placeholders.join(QStringLiteral(", ")));
    layout.update = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid = ?").arg(layout.table, assignments.join(QStringLiteral(", ")));
    layout.remove = QStringLiteral("DELETE FROM %1 WHERE _rowid = ?").arg(layout.table);

    layout.createStatements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(layout.table, definitions.join(QStringLiteral(", ")));
    for (const Property& property : cls.properties()) {
        // Links are indexed too: deletions and change tracking look rows up by link target.
        if (property.indexed || property.type == PropertyType::Link)
            layout.createStatements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                           .arg(quoted(cls.name() + QLatin1Char('.') + property.name), layout.table, quoted(property.name));
    }
    for (size_t i = 0; i < cls.properties().size(); ++i) {
        const QString& table = layout.lists[i].table;
        if (table.isEmpty())
            continue;
        // The key allows one entry per position but the same target at several. WITHOUT ROWID
        // stores the entries of an owner together in position order; lookups by target need the
        // extra index.
        layout.createStatements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER NOT NULL, position INTEGER NOT NULL, "
                                                  "target INTEGER NOT NULL, PRIMARY KEY (owner, position)) WITHOUT ROWID").arg(table)
                                << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (target)")
                                       .arg(quoted(cls.name() + QLatin1Char('.') + cls.properties()[i].name + QStringLiteral(".target")), table);
    }
    return layout;
}

} // namespace

Shared::Shared(QString path_, Schema schema_, std::chrono::milliseconds lockWait_)
    : path(std::move(path_)), schema(std::move(schema_)), lockWait(lockWait_), notifier(std::make_shared<Notifier>())
{
    const size_t count = schema.classes().size();
    for (const auto& cls : schema.classes())
        layouts.push_back(layoutOf(cls));
    seenBy.resize(count);
    for (size_t c = 0; c < count; ++c) {
        for (const Property& property : schema.objectClass(int(c)).properties()) {
            if (property.type != PropertyType::Inverse)
                continue;
            // Here targetClass is the class that owns the list. If class 1 has an inverse of
            // property 2 of class 0, lists[2] of layout 0 is marked seen and seenBy[0] gains {1,
            // 2}.
            layouts[size_t(property.targetClass)].lists[size_t(property.originIndex)].seen = true;
            seenBy[size_t(property.targetClass)].push_back({int(c), property.originIndex});
        }
    }
    reach.assign(count, std::vector<bool>(count, false));
    for (size_t start = 0; start < count; ++start) {
        std::vector<int> pending{int(start)};
        reach[start][start] = true;
        while (!pending.empty()) {
            const int cls = pending.back();
            pending.pop_back();
            for (const Property& property : schema.objectClass(cls).properties()) {
                // A class is marked when it is pushed, so it is visited once per start and cycles
                // end. With 0 linking to 1 and 1 listing 2, the walk from 0 marks 0, 1 and 2.
                if (!property.isScalar() && !reach[start][size_t(property.targetClass)]) {
                    reach[start][size_t(property.targetClass)] = true;
                    pending.push_back(property.targetClass);
                }
            }
        }
    }
}

} // namespace velora::store::detail
