/*
 * Reads and writes stored objects for one thread against one SQLite database. A write runs from
 * beginWrite through add, create or remove to commitWrite or cancelWrite; in between, the affected
 * rows are noted in changes_, which commitWrite hands to the shared notifier. Reads return row ids
 * or objects loaded from a row, and observe registers a live query that starts from such a list of
 * ids. changedRows widens the noted rows along links and lists to the objects that can see them. A
 * write that throws part-way leaves no transaction that could still be committed.
 */
#include "store/Connection.h"

#include "store/StoreError.h"
#include "store/detail/Changes.h"
#include "store/detail/Notifier.h"
#include "store/detail/ObjectData.h"
#include "store/detail/Shared.h"
#include "store/detail/Sqlite.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <sqlite3.h>

namespace velora::store {

using detail::Statement;

namespace {

// A null in the database wins over the declared type. The default branch covers integers and
// links, a link being stored as the row id of its target.
Value readColumn(const Statement& statement, int column, const Property& property)
{
    if (statement.isNull(column))
        return Null{};
    switch (property.type) {
    case PropertyType::String: return statement.text(column);
    case PropertyType::Bool: return statement.integer(column) != 0;
    case PropertyType::Date: return Date::fromMicroseconds(statement.integer(column));
    default: return statement.integer(column);
    }
}

// Gives a column its value when the caller set none: optional properties and links become null,
// the others a zero, empty or current value. The time is passed in so that dates filled in during
// one write agree.
Value defaultValue(const Property& property, Date now)
{
    if (property.optional)
        return Null{};
    switch (property.type) {
    case PropertyType::String: return QString();
    case PropertyType::Integer: return std::int64_t(0);
    case PropertyType::Bool: return false;
    case PropertyType::Date: return now;
    default: return Null{};
    }
}

void checkValue(const ClassSchema& cls, const Property& property, const Value& value)
{
    // The held type must match exactly; nothing is converted, so an integer for a Date property is
    // refused. Null is accepted only by an optional property.
    const bool fits = [&] {
        switch (property.type) {
        case PropertyType::String: return std::holds_alternative<QString>(value);
        case PropertyType::Integer: return std::holds_alternative<std::int64_t>(value);
        case PropertyType::Bool: return std::holds_alternative<bool>(value);
        case PropertyType::Date: return std::holds_alternative<Date>(value);
        default: return false;
        }
    }();
    if (!fits && !(property.optional && isNull(value)))
        throw StoreError(QStringLiteral("%1.%2 cannot hold %3").arg(cls.name(), property.name, describe(value)));
}

const Property& requireProperty(const ClassSchema& cls, const QString& name)
{
    const Property* property = cls.property(name);
    if (!property)
        throw StoreError(QStringLiteral("Unknown property \"%1\" of class %2").arg(name, cls.name()));
    return *property;
}

bool isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// State of one add call over its object tree. validated and inProgress tell a shared object from a
// cycle: an object reached twice by different paths is fine, one reached from itself is not.
// written gives a shared object a single row. Objects are identified by address, which works
// because the tree outlives the call; options is a reference and has to outlive it too.
struct Connection::WriteContext {
    const AddOptions& options;
    Date now;
    QSet<const detail::ObjectData*> validated;
    QSet<const detail::ObjectData*> inProgress;
    QSet<QString> keys;  // "Class\nkey" of the tree, when overwriting is not allowed
    QHash<const detail::ObjectData*, std::int64_t> written;
};

Connection::Connection(std::shared_ptr<detail::Shared> shared)
    : shared_(std::move(shared)),
      db_(std::make_unique<detail::Sqlite>(shared_->path, shared_->lockWait)),
      changes_(std::make_unique<detail::Changes>()),
      thread_(std::this_thread::get_id())
{
    // WAL keeps every commit atomic across a crash; NORMAL sync gives up only the last commits
    // on power loss, never consistency.
    db_->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    db_->exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
}

Connection::~Connection() = default;

const Schema& Connection::schema() const { return shared_->schema; }

// thread_ is the thread that constructed the connection, and it stays the only one allowed for
// calls that make this check.
void Connection::checkThread() const
{
    if (std::this_thread::get_id() != thread_)
        throw StoreError(QStringLiteral("A store connection was used on a thread other than its own"));
}

void Connection::requireWrite() const
{
    if (!inWrite_)
        throw StoreError(QStringLiteral("Store writes need a write transaction"));
}

// Wraps the row-writing part of a call. The checks made before it may throw and leave the
// transaction usable; a throw from in here does not, because some rows may already be written. The
// exception still reaches the caller.
template <class Operation>
auto Connection::changing(Operation&& operation)
{
    try {
        return operation();
    } catch (...) {
        // Autocommit is on only outside a transaction, so a non-zero result means SQLite has ended
        // this one by itself. The state is reset to match, and a commitWrite or cancelWrite that
        // follows throws because no write is open.
        if (sqlite3_get_autocommit(db_->handle())) {
            // SQLite already rolled the whole transaction back (a full disk, for one).
            inWrite_ = false;
            *changes_ = {};
        } else {
            // Rows may be half written: the transaction can only be cancelled now.
            failed_ = true;
        }
        throw;
    }
}

void Connection::beginWrite()
{
    checkThread();
    if (inWrite_)
        throw StoreError(QStringLiteral("A write transaction is already open on this thread"));
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the changes. inWrite_ is set only after this succeeds.
    Statement(*db_, QStringLiteral("BEGIN IMMEDIATE")).run();
    inWrite_ = true;
    failed_ = false;
    *changes_ = {};
}

bool Connection::hasChanges() const
{
    return inWrite_ && !changes_->isEmpty();
}

void Connection::commitWrite()
{
    checkThread();
    requireWrite();
    try {
        // Thrown inside the try so that a failed transaction takes the same rollback path as a
        // COMMIT that fails.
        if (failed_)
            throw StoreError(QStringLiteral("A write call failed part-way; the transaction was rolled back"));
        Statement(*db_, QStringLiteral("COMMIT")).run();
    } catch (...) {
        if (!sqlite3_get_autocommit(db_->handle()))
            db_->exec(QStringLiteral("ROLLBACK"));
        inWrite_ = false;
        *changes_ = {};
        throw;
    }
    // The write is closed and its change record moved out before publish runs, so whatever publish
    // sets off finds no open write on this connection.
    inWrite_ = false;
    detail::Changes changes = std::exchange(*changes_, {});
    if (!changes.isEmpty())
        shared_->notifier->publish(std::move(changes));
    else if (isMainThread())
        shared_->notifier->schedule();  // runs deferred while this write was open
}

void Connection::cancelWrite()
{
    checkThread();
    requireWrite();
    // The flag and the noted changes go first, so the connection counts as out of the write even
    // if ROLLBACK throws.
    inWrite_ = false;
    *changes_ = {};
    // An interrupted statement may have rolled the transaction back already.
    if (!sqlite3_get_autocommit(db_->handle()))
        db_->exec(QStringLiteral("ROLLBACK"));
    if (isMainThread())
        shared_->notifier->schedule();
}

// Makes no thread check, unlike the reads and writes, so a call from another thread is not turned
// away here. The same holds for resume.
void Connection::interrupt()
{
    db_->interrupt();
}

void Connection::resume()
{
    db_->resume();
}

void Connection::add(const Object& object, const AddOptions& options)
{
    checkThread();
    requireWrite();
    WriteContext context{options, Date::now(), {}, {}, {}, {}};
    // Everything that can be wrong with the tree is found before the first row is written.
    validate(object, context);
    changing([&] { return write(object, context); });
}

// Walks the tree depth first without writing anything. Each object not yet stored is checked
// against its class, each linked object against the property's target class, and, when overwriting
// is off, each new key against the store and the keys met so far.
void Connection::validate(const Object& object, WriteContext& context)
{
    const detail::ObjectData* data = object.d.get();
    // An object that is already stored needs no check of its fields, only that it belongs to this
    // connection and that its row still exists. load asks the database again, since the row may
    // have been deleted after the object was read.
    if (data->connection) {
        if (data->connection.get() != this)
            throw StoreError(QStringLiteral("A %1 object of another thread cannot be linked here").arg(data->className));
        if (!load(data->classIndex, data->row).isValid())
            throw StoreError(QStringLiteral("A deleted %1 object cannot be linked").arg(data->className));
        return;
    }
    // An object shared by two links is checked once. This also keeps its key from being reported
    // below as a duplicate of itself.
    if (context.validated.contains(data))
        return;
    // Still in progress means the walk has come back to an object whose own links are being
    // followed, as in A to B to A. write stores targets before their owner and could not finish
    // such a loop.
    if (context.inProgress.contains(data))
        throw StoreError(QStringLiteral("The %1 object links back to itself").arg(data->className));
    context.inProgress.insert(data);

    const int c = shared_->schema.requireClass(data->className);
    const ClassSchema& cls = shared_->schema.objectClass(c);
    const auto validateTarget = [&](const Object& target, const Property& property) {
        if (target.className() != shared_->schema.objectClass(property.targetClass).name())
            throw StoreError(QStringLiteral("%1.%2 cannot hold a %3 object").arg(cls.name(), property.name, target.className()));
        validate(target, context);
    };
    for (const auto& [name, field] : data->fields) {
        const Property& property = requireProperty(cls, name);
        // The way a field was set has to match the property: a value for a scalar, a link for a
        // Link, a list for a List.
        const bool fits = field.kind == detail::ObjectData::Field::Scalar ? property.isScalar()
                        : field.kind == detail::ObjectData::Field::Link ? property.type == PropertyType::Link
                                                                        : property.type == PropertyType::List;
        if (!fits)
            throw StoreError(QStringLiteral("%1.%2 cannot be set that way").arg(cls.name(), name));
        if (field.kind == detail::ObjectData::Field::Scalar)
            checkValue(cls, property, field.value);
        else if (field.link)
            validateTarget(*field.link, property);
        for (const Object& element : field.list)
            validateTarget(element, property);
    }
    if (!context.options.overwrite) {
        const auto key = data->fields.find(cls.primaryKey());
        const QString id = key == data->fields.end() ? QString() : std::get<QString>(key->second.value);
        const QString qualified = cls.name() + QLatin1Char('\n') + id;
        // A key may clash in two ways: with a row already stored, or with another new object of
        // the same tree, which the database does not hold yet. Joining class and key keeps equal
        // keys of different classes apart.
        if (context.keys.contains(qualified) || this->object(cls.name(), id))
            throw StoreError(QStringLiteral("A %1 object with primary key \"%2\" is stored already").arg(cls.name(), id));
        context.keys.insert(qualified);
    }
    context.inProgress.remove(data);
    context.validated.insert(data);
}

// Stores an object and what it links to, bottom up, and returns its row id. A row with the same
// primary key is updated, and parts that already match are not written again. Needs validate to
// have passed: it follows links without looking for cycles.
std::int64_t Connection::write(const Object& object, WriteContext& context)
{
    const detail::ObjectData* data = object.d.get();
    if (data->connection)
        return data->row;
    if (const auto it = context.written.constFind(data); it != context.written.constEnd())
        return *it;

    const int c = shared_->schema.requireClass(data->className);
    const ClassSchema& cls = shared_->schema.objectClass(c);
    const detail::ClassLayout& layout = shared_->layouts[size_t(c)];

    // Targets first, so this row is written once with its links.
    std::vector<Value> columns(layout.columns.size());
    // layout.columns maps a column to an index in the class's properties, so the two orders need
    // not agree. keyColumn ends up as the column holding the primary key, which the lookup below
    // binds.
    int keyColumn = -1;
    for (size_t k = 0; k < layout.columns.size(); ++k) {
        const Property& property = cls.properties()[size_t(layout.columns[k])];
        const auto it = data->fields.find(property.name);
        if (property.name == cls.primaryKey())
            keyColumn = int(k);
        if (property.type == PropertyType::Link) {
            if (it != data->fields.end() && it->second.link)
                columns[k] = write(*it->second.link, context);
        } else {
            columns[k] = it != data->fields.end() ? it->second.value : defaultValue(property, context.now);
        }
    }
    // List members are written here, but their membership is stored only further down, when the
    // owner has a row id to refer to.
    std::vector<std::pair<int, std::vector<std::int64_t>>> lists;
    for (size_t i = 0; i < cls.properties().size(); ++i) {
        const Property& property = cls.properties()[i];
        if (property.type != PropertyType::List)
            continue;
        std::vector<std::int64_t> targets;
        if (const auto it = data->fields.find(property.name); it != data->fields.end()) {
            for (const Object& element : it->second.list)
                targets.push_back(write(element, context));
        }
        lists.emplace_back(int(i), std::move(targets));
    }

    std::int64_t row = 0;
    bool existed = false;
    bool changed = false;
    {
        // findKey returns the row id in column 0 and the properties from column 1 on, hence the
        // offset when reading; selectRow, used by load, has no such offset. The block ends the
        // statement before the row is written.
        Statement find(*db_, layout.findKey);
        find.bind(1, columns[size_t(keyColumn)]);
        existed = find.step();
        if (existed) {
            row = find.integer(0);
            for (size_t k = 0; k < columns.size(); ++k) {
                const Property& property = cls.properties()[size_t(layout.columns[k])];
                const Value stored = readColumn(find, int(k) + 1, property);
                // A null for an optional property named in keepWhenAbsent, as Class.property,
                // gives way to the stored value. This comes before the comparison, so such a
                // column does not count as a change.
                if (isNull(columns[k]) && property.optional && context.options.keepWhenAbsent.contains(cls.name() + QLatin1Char('.') + property.name))
                    columns[k] = stored;
                changed = changed || columns[k] != stored;
            }
        }
    }
    // An existing row whose columns all match is neither rewritten nor noted as changed.
    if (!existed || changed)
        row = storeRow(c, columns, existed ? std::optional(row) : std::nullopt);
    // Lists are compared as sequences: if a stored 1, 2 becomes 2, 1, the list is cleared and
    // written anew at positions 0 and 1, but neither member counts as having joined or left. A new
    // row has no old list to clear, and an empty list on it needs no work.
    for (const auto& [property, targets] : lists) {
        const detail::ListSql& sql = layout.lists[size_t(property)];
        const int targetClass = cls.properties()[size_t(property)].targetClass;
        std::vector<std::int64_t> old;
        if (existed) {
            old = listTargets(c, property, row);
            if (old == targets)
                continue;
            Statement(*db_, sql.clear).bind(1, row).run();
            // The owner is noted together with the step through which it changed, so that
            // changedRows does not walk back to the list's members.
            changes_->touch(c, row, detail::Edge{c, property, false});
        } else if (targets.empty()) {
            continue;
        }
        if (sql.seen)
            touchMembershipChanges(c, property, targetClass, old, targets);
        Statement insert(*db_, sql.insert);
        for (size_t position = 0; position < targets.size(); ++position) {
            insert.bind(1, row).bind(2, std::int64_t(position)).bind(3, targets[position]);
            insert.run();
        }
    }
    context.written.insert(data, row);
    return row;
}

// Targets that joined or left a list read other owners back through their inverse property.
void Connection::touchMembershipChanges(int owner, int property, int targetClass, const std::vector<std::int64_t>& before,
                                        const std::vector<std::int64_t>& after)
{
    // Sets drop order and duplicates, so only real comings and goings are noted: going from 1, 2
    // to 2, 3 touches rows 1 and 3 but not row 2.
    const QSet<std::int64_t> was(before.begin(), before.end());
    const QSet<std::int64_t> is(after.begin(), after.end());
    const detail::Edge edge{owner, property, true};
    for (const std::int64_t target : was)
        if (!is.contains(target))
            changes_->touch(targetClass, target, edge);
    for (const std::int64_t target : is)
        if (!was.contains(target))
            changes_->touch(targetClass, target, edge);
}

// Inserts the row, or updates `existing`, and records the change; the row's id.
std::int64_t Connection::storeRow(int classIndex, const std::vector<Value>& columns, std::optional<std::int64_t> existing)
{
    const detail::ClassLayout& layout = shared_->layouts[size_t(classIndex)];
    // Both statements take the columns as parameters 1 to n; the update has the row id as
    // parameter n + 1.
    Statement statement(*db_, existing ? layout.update : layout.insert);
    for (size_t k = 0; k < columns.size(); ++k)
        statement.bind(int(k) + 1, columns[k]);
    if (existing)
        statement.bind(int(columns.size()) + 1, *existing);
    statement.run();
    // Read straight after the insert, as a later insert on this connection would replace it.
    const std::int64_t row = existing ? *existing : sqlite3_last_insert_rowid(db_->handle());
    changes_->touch(classIndex, row);
    return row;
}

// Creates or updates one object from scalar values and returns it loaded from its row. With update
// set, properties left out keep their stored value, whereas add fills them with defaults unless
// keepWhenAbsent names them. The checks come before changing, so bad input leaves the transaction
// usable.
Object Connection::create(const QString& className, const ValueMap& values, bool update)
{
    checkThread();
    requireWrite();
    {
        const int c = shared_->schema.requireClass(className);
        const ClassSchema& cls = shared_->schema.objectClass(c);
        for (const auto& [name, value] : values) {
            const Property& property = requireProperty(cls, name);
            if (!property.isScalar())
                throw StoreError(QStringLiteral("%1.%2 cannot be set from a value").arg(cls.name(), name));
            checkValue(cls, property, value);
        }
        if (values.find(cls.primaryKey()) == values.end())
            throw StoreError(QStringLiteral("Creating a %1 object needs its primary key %2").arg(cls.name(), cls.primaryKey()));
        const auto existing = object(className, std::get<QString>(values.at(cls.primaryKey())));
        if (existing && !update)
            throw StoreError(QStringLiteral("A %1 object with primary key %2 is stored already").arg(cls.name(), describe(values.at(cls.primaryKey()))));
    }
    return changing([&] {
        const int c = shared_->schema.requireClass(className);
        const ClassSchema& cls = shared_->schema.objectClass(c);
        const detail::ClassLayout& layout = shared_->layouts[size_t(c)];
        const auto key = values.find(cls.primaryKey());
        const Date now = Date::now();
        std::vector<Value> columns(layout.columns.size());
        std::int64_t row = 0;
        bool existed = false;
        {
            Statement find(*db_, layout.findKey);
            find.bind(1, key->second);
            existed = find.step();
            if (existed)
                row = find.integer(0);
            // Starts from the stored row, or from defaults for a new one; the loop below lays the
            // given values over it. Only a value that differs marks an existing row as changed,
            // while a new row is inserted even if it consists of defaults.
            for (size_t k = 0; k < columns.size(); ++k) {
                const Property& property = cls.properties()[size_t(layout.columns[k])];
                columns[k] = existed ? readColumn(find, int(k) + 1, property) : defaultValue(property, now);
            }
        }
        bool changed = !existed;
        for (size_t k = 0; k < columns.size(); ++k) {
            const auto it = values.find(cls.properties()[size_t(layout.columns[k])].name);
            if (it != values.end() && it->second != columns[k]) {
                columns[k] = it->second;
                changed = true;
            }
        }
        if (changed)
            row = storeRow(c, columns, existed ? std::optional(row) : std::nullopt);
        return load(c, row);
    });
}

void Connection::remove(const Object& object)
{
    if (!object.isManaged())
        throw StoreError(QStringLiteral("Only stored objects can be deleted"));
    if (object.d->connection.get() != this)
        throw StoreError(QStringLiteral("A %1 object of another thread cannot be deleted here").arg(object.className()));
    checkThread();
    requireWrite();
    changing([&] {
        removeRows(object.d->classIndex, {object.d->row});
        return true;
    });
}

void Connection::remove(const QString& className, const Query& query)
{
    checkThread();
    requireWrite();
    const int c = shared_->schema.requireClass(className);
    // The row ids are collected in full before the first deletion, so the query does not run over
    // tables that change under it.
    const auto matching = rows(c, query);
    changing([&] {
        removeRows(c, matching);
        return true;
    });
}

void Connection::removeAll(const QString& className)
{
    remove(className, Query{});
}

// Deletes rows one by one together with the links and list entries that point at them, noting each
// affected neighbour. The order matters: memberships are read while they still exist, and the row
// itself goes last.
void Connection::removeRows(int classIndex, const std::vector<std::int64_t>& rows)
{
    const Schema& schema = shared_->schema;
    const detail::ClassLayout& layout = shared_->layouts[size_t(classIndex)];
    for (const std::int64_t row : rows) {
        for (const IncomingEdge& edge : schema.incoming(classIndex)) {
            const detail::ClassLayout& from = shared_->layouts[size_t(edge.fromClass)];
            const Property& property = schema.objectClass(edge.fromClass).properties()[size_t(edge.property)];
            // A link to the row is set to null, while a list loses its entry. Both statements
            // return in column 0 the row that held the reference, so that it can be noted as
            // changed.
            const QString sql = property.type == PropertyType::Link
                ? QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ? RETURNING _rowid").arg(from.table, detail::quoted(property.name))
                : from.lists[size_t(edge.property)].removeTarget;
            Statement statement(*db_, sql);
            statement.bind(1, row);
            while (statement.step()) {
                if (property.type == PropertyType::Link)
                    changes_->touch(edge.fromClass, statement.integer(0));
                else
                    changes_->touch(edge.fromClass, statement.integer(0), detail::Edge{edge.fromClass, edge.property, false});
            }
        }
        for (size_t property = 0; property < layout.lists.size(); ++property) {
            const detail::ListSql& list = layout.lists[property];
            // lists is indexed by property, and an entry without a table has no memberships to
            // clear.
            if (list.table.isEmpty())
                continue;
            // An empty list as the new state makes each current member count as having left. This
            // has to happen before clear removes the memberships it reads.
            if (list.seen)
                touchMembershipChanges(classIndex, int(property), schema.objectClass(classIndex).properties()[property].targetClass,
                                       listTargets(classIndex, int(property), row), {});
            Statement(*db_, list.clear).bind(1, row).run();
        }
        Statement(*db_, layout.remove).bind(1, row).run();
        changes_->remove(classIndex, row);
    }
}

std::vector<std::int64_t> Connection::rows(int classIndex, const Query& query)
{
    checkThread();
    const auto compiled = shared_->queries.compiled(classIndex, query);
    Statement statement(*db_, compiled->selectSql);
    compiled->bind(statement, query.arguments);
    std::vector<std::int64_t> rows;
    while (statement.step())
        rows.push_back(statement.integer(0));
    return rows;
}

Results Connection::objects(const QString& className, const Query& query)
{
    const int c = shared_->schema.requireClass(className);
    return Results(shared_from_this(), c, std::make_shared<const std::vector<std::int64_t>>(rows(c, query)));
}

std::int64_t Connection::count(const QString& className, const Query& query)
{
    checkThread();
    const int c = shared_->schema.requireClass(className);
    const auto compiled = shared_->queries.compiled(c, query);
    Statement statement(*db_, compiled->countSql);
    compiled->bind(statement, query.arguments);
    statement.step();
    return statement.integer(0);
}

std::optional<Object> Connection::object(const QString& className, const QString& primaryKey)
{
    checkThread();
    const int c = shared_->schema.requireClass(className);
    std::int64_t row = 0;
    {
        Statement find(*db_, shared_->layouts[size_t(c)].findKey);
        find.bindText(1, primaryKey);
        if (!find.step())
            return std::nullopt;
        row = find.integer(0);
    }
    return load(c, row);
}

// Reads one row into a new managed object. If the row is gone, the object is still returned,
// marked as not valid and with no values filled in; validate and resolve rely on this to spot
// deletions.
Object Connection::load(int classIndex, std::int64_t row)
{
    checkThread();
    const ClassSchema& cls = shared_->schema.objectClass(classIndex);
    const detail::ClassLayout& layout = shared_->layouts[size_t(classIndex)];
    auto data = std::make_shared<detail::ObjectData>();
    data->className = cls.name();
    data->connection = shared_from_this();
    data->classIndex = classIndex;
    data->row = row;
    data->values.resize(cls.properties().size());
    Statement statement(*db_, layout.selectRow);
    statement.bind(1, row);
    data->valid = statement.step();
    if (data->valid) {
        for (size_t k = 0; k < layout.columns.size(); ++k) {
            const int index = layout.columns[k];
            data->values[size_t(index)] = readColumn(statement, int(k), cls.properties()[size_t(index)]);
        }
    }
    return Object(std::move(data));
}

std::vector<std::int64_t> Connection::listTargets(int classIndex, int property, std::int64_t owner)
{
    checkThread();
    Statement statement(*db_, shared_->layouts[size_t(classIndex)].lists[size_t(property)].targets);
    statement.bind(1, owner);
    std::vector<std::int64_t> targets;
    while (statement.step())
        targets.push_back(statement.integer(0));
    return targets;
}

std::vector<std::int64_t> Connection::inverseOwners(int classIndex, int property, std::int64_t target)
{
    checkThread();
    const Property& inverse = shared_->schema.objectClass(classIndex).properties()[size_t(property)];
    // An inverse property is answered from the list it mirrors: targetClass and originIndex lead
    // to that list, whose owners statement finds the rows that contain the target.
    Statement statement(*db_, shared_->layouts[size_t(inverse.targetClass)].lists[size_t(inverse.originIndex)].owners);
    statement.bind(1, target);
    std::vector<std::int64_t> owners;
    while (statement.step())
        owners.push_back(statement.integer(0));
    return owners;
}

// The row ids found by `sql` for the JSON array of row ids `rows`.
std::vector<std::int64_t> Connection::rowsFor(const QString& sql, const QSet<std::int64_t>& rows)
{
    // All ids travel in one bound text, such as [4,7], which json_each unpacks in the SQL. A
    // larger set thus needs neither more parameters nor more statements.
    QStringList ids;
    for (const std::int64_t row : rows)
        ids << QString::number(row);
    Statement statement(*db_, sql);
    statement.bindText(1, QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
    std::vector<std::int64_t> found;
    while (statement.step())
        found.push_back(statement.integer(0));
    return found;
}

// Finds the rows of each class that may look different after the changes, walking breadth first
// from the changed rows to those that link to them or see them through an inverse property.
// interest has one flag per class: the walk does not enter an unmarked class, so a class that lies
// between a change and an observed class has to be marked too.
std::vector<QSet<std::int64_t>> Connection::changedRows(const detail::Changes& changes, const std::vector<bool>& interest)
{
    using detail::Edge;
    const Schema& schema = shared_->schema;
    const size_t count = schema.classes().size();
    std::vector<QSet<std::int64_t>> changed(count);
    // Rows by class and by the step out of them that the change came through. A change never
    // goes back over the step it came by: an edited list does not modify the list's other
    // members, nor a photo's new album the photo's other albums.
    using Reached = std::map<std::pair<int, Edge>, QSet<std::int64_t>>;
    Reached seen;
    Reached frontier;
    const auto reach = [&](int cls, Edge out, std::int64_t row, Reached& next) {
        changed[size_t(cls)].insert(row);
        auto& rows = seen[{cls, out}];
        // A row is followed once for each step it was reached by, since the step decides which way
        // the walk may not go next. Because a known pair of step and row is not followed again,
        // the walk ends even when links form a loop.
        if (!rows.contains(row)) {
            rows.insert(row);
            next[{cls, out}].insert(row);
        }
    };
    // Touched rows start with a default Edge, rows noted through a list with the step that was
    // recorded. Deleted rows are not starting points here: removeRows noted their neighbours while
    // the links still existed.
    for (size_t c = 0; c < count && c < changes.classes.size(); ++c) {
        for (const std::int64_t row : changes.classes[c].touched)
            reach(int(c), Edge{}, row, frontier);
        for (const auto& [edge, rows] : changes.classes[c].through)
            for (const std::int64_t row : rows)
                reach(int(c), edge, row, frontier);
    }
    while (!frontier.empty()) {
        Reached next;
        for (const auto& [key, rows] : frontier) {
            const auto& [c, out] = key;
            for (const IncomingEdge& edge : schema.incoming(c)) {
                const Edge step{edge.fromClass, edge.property, false};
                if (!interest[size_t(edge.fromClass)] || step == out.reversed())
                    continue;
                const detail::ClassLayout& from = shared_->layouts[size_t(edge.fromClass)];
                const Property& property = schema.objectClass(edge.fromClass).properties()[size_t(edge.property)];
                // A link is a column in the linking row, a list a separate table of owner and
                // target. DISTINCT is there because one owner may hold several of the changed
                // rows.
                const QString sql = property.type == PropertyType::Link
                    ? QStringLiteral("SELECT _rowid FROM %1 WHERE %2 IN (SELECT value FROM json_each(?))").arg(from.table, detail::quoted(property.name))
                    : QStringLiteral("SELECT DISTINCT owner FROM %1 WHERE target IN (SELECT value FROM json_each(?))").arg(from.lists[size_t(edge.property)].table);
                for (const std::int64_t row : rowsFor(sql, rows))
                    reach(edge.fromClass, step, row, next);
            }
            // The opposite direction: here the changed rows own a list whose members see their
            // owner through an inverse property, so a change to the owner reaches those members.
            for (const detail::InverseEdge& edge : shared_->seenBy[size_t(c)]) {
                const Edge step{c, edge.list, true};
                if (!interest[size_t(edge.seeingClass)] || step == out.reversed())
                    continue;
                for (const std::int64_t row : rowsFor(shared_->layouts[size_t(c)].lists[size_t(edge.list)].ownedTargets, rows))
                    reach(edge.seeingClass, step, row, next);
            }
        }
        frontier = std::move(next);
    }
    return changed;
}

Results Connection::resolve(const ResultsReference& reference)
{
    checkThread();
    // References are matched by the shared store object, not by connection, so one made on another
    // connection with the same shared_ resolves here. The ids are taken over as they are, without
    // running the query again.
    if (reference.database_ != shared_)
        throw StoreError(QStringLiteral("The reference belongs to another store"));
    return Results(shared_from_this(), reference.classIndex_, reference.rows_);
}

std::optional<Object> Connection::resolve(const ObjectReference& reference)
{
    checkThread();
    if (reference.database_ != shared_)
        throw StoreError(QStringLiteral("The reference belongs to another store"));
    Object object = load(reference.classIndex_, reference.row_);
    // The row may have been deleted since the reference was made; that gives an empty result, not
    // an error.
    if (!object.isValid())
        return std::nullopt;
    return object;
}

// Registers a live query and delivers its first result either before returning or through the
// notifier. With Synchronous, onUpdate runs before the caller has received the token, so the
// callback cannot count on having it yet.
NotificationToken Connection::observe(const QString& className, const Query& query, FirstResult first,
                                      std::function<void(const ResultsUpdate&)> onUpdate,
                                      std::function<void(std::exception_ptr)> onError)
{
    checkThread();
    if (!isMainThread())
        throw StoreError(QStringLiteral("Live queries are registered on the main thread"));
    const int c = shared_->schema.requireClass(className);
    const auto compiled = shared_->queries.compiled(c, query);
    // Done before anything is registered, so arguments that fail here leave nothing behind.
    compiled->check(query.arguments);

    auto live = std::make_shared<detail::LiveQuery>();
    live->connection = shared_from_this();
    live->classIndex = c;
    live->query = query;
    live->reach = shared_->reach[size_t(c)];
    // relevant starts as a copy of reach and adds the classes listed by the compiled query; reach
    // itself stays as the observed class alone determines it.
    live->relevant = live->reach;
    for (const int reached : compiled->classes)
        live->relevant[size_t(reached)] = true;
    live->onUpdate = std::move(onUpdate);
    live->onError = std::move(onError);

    const auto notifier = shared_->notifier;
    // Commits up to here are in the first result; later ones are diffed against it.
    live->seen = notifier->sequence();
    // The sequence is taken before the rows are read. A commit landing in between is then compared
    // once more, whereas the opposite order could miss it.
    if (first == FirstResult::Synchronous)
        live->rows = std::make_shared<const std::vector<std::int64_t>>(rows(c, query));
    else
        live->needsFirst = true;
    notifier->add(live);
    // The token holds weak references, so it keeps neither the query nor the notifier alive and
    // does nothing once the query is gone. Off the main thread it only sets the cancelled flag and
    // leaves the notifier's list alone.
    NotificationToken token([weakNotifier = std::weak_ptr(notifier), weakLive = std::weak_ptr(live)] {
        const auto live = weakLive.lock();
        if (!live)
            return;
        live->cancelled = true;
        if (const auto notifier = weakNotifier.lock(); notifier && isMainThread())
            notifier->remove(live);
    });
    // The first delivery carries no change set, as there is no earlier result to compare with.
    if (first == FirstResult::Synchronous)
        live->onUpdate({Results(live->connection, c, live->rows), std::nullopt});
    else
        notifier->schedule();
    return token;
}

} // namespace velora::store
