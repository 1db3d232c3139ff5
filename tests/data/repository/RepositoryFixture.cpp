/*
 * Serves a small fixed catalogue to the repository tests and lets them break or probe the SQLite
 * store from outside. The helpers open a second connection to the default store's file, so their
 * changes belong to the database itself and strike the code under test inside its own statements.
 * Write failures come from triggers and can be taken back; a read failure comes from renaming the
 * table, and no helper here undoes it.
 */
#include "RepositoryFixture.h"

#include "foundation/Error.h"

#include <sqlite3.h>

namespace velora::test {

namespace {

// sec-1 is listed first although its order is 2, so a list in sending order differs from one
// sorted by order.
const char* const kCatalogue = R"({
  "images": [
    {"id": "img-a", "tags": ["sea"], "palette": {"dominant": "#0000ff", "bottom": "#000080"}},
    {"id": "img-b", "tags": ["forest"], "palette": {"dominant": "#00ff00", "bottom": "#008000"}},
    {"id": "img-c", "tags": [], "palette": {"dominant": "#ffffff", "bottom": "#000000"}}
  ],
  "collections": [
    {"id": "cln-sea", "title": "Sea", "images": ["img-a", "img-b"]},
    {"id": "cln-woods", "title": "Woods", "images": ["img-b", "img-c"]}
  ],
  "categories": [{"id": "cat-nature", "title": "Nature", "collections": ["cln-sea", "cln-woods"]}],
  "sections": [
    {"id": "sec-1", "style": "grid", "order": 2,
     "segments": [{"type": "collection", "id": "cln-sea"}, {"type": "category", "id": "cat-nature"}]},
    {"id": "sec-0", "style": "carousel", "order": 1, "segments": []}
  ]
})";

} // namespace

CatalogueService::CatalogueService() : ServedCatalogue(kCatalogue) {}

namespace {

// Runs SQL on the store file through a connection of its own.
void execute(const QString& sql)
{
    sqlite3* db = nullptr;
    const QByteArray path = defaultStore()->path().toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        throw Error(QStringLiteral("cannot open the store"));
    // The result is kept until the connection is closed, so that the throw below does not leak it.
    const int result = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (result != SQLITE_OK)
        throw Error(QStringLiteral("cannot run ") + sql);
}

} // namespace

void failWritesOf(const QString& className)
{
    // A SQLite trigger covers a single event, hence three per table. A second call without
    // allowWritesOf in between throws, because the trigger names are already taken.
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        execute(QStringLiteral("CREATE TRIGGER \"fail %1 %2\" BEFORE %2 ON \"%1\" BEGIN SELECT RAISE(ABORT, 'store full'); END")
                    .arg(className, QLatin1String(event)));
}

void allowWritesOf(const QString& className)
{
    // IF EXISTS makes this harmless for a table whose writes were never made to fail.
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        execute(QStringLiteral("DROP TRIGGER IF EXISTS \"fail %1 %2\"").arg(className, QLatin1String(event)));
}

bool aWriteIsRunning()
{
    sqlite3* db = nullptr;
    const QByteArray path = defaultStore()->path().toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        throw Error(QStringLiteral("cannot open the store"));
    // BEGIN IMMEDIATE asks for the write lock at once instead of at the first write, so
    // SQLITE_BUSY means another connection has it. Other errors count as not busy.
    const bool busy = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    // Here the probe may hold the write lock itself and has to give it back.
    if (!busy)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return busy;
}

void failReadsOf(const QString& className)
{
    execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1 gone\"").arg(className));
}

} // namespace velora::test
