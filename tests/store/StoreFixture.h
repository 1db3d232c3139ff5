/*
 * Gives each test its own database file in a temporary directory, with one connection opened on
 * the test's thread. Googletest builds a new fixture object per test, so no rows carry over.
 */
#pragma once

#include "FixtureSchema.h"

#include "store/Connection.h"
#include "store/Database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace velora::store {

// Found by googletest through the namespace of ChangeSet, so it must stay in velora::store.
// Prints, for example, "deleted [ 0 2 ] inserted [ ] modified [ 1 ]".
inline void PrintTo(const ChangeSet& changes, std::ostream* out)
{
    const auto list = [out](const char* name, const std::vector<qsizetype>& indexes) {
        *out << name << " [";
        for (const auto index : indexes)
            *out << ' ' << index;
        *out << " ] ";
    };
    list("deleted", changes.deletions);
    list("inserted", changes.insertions);
    list("modified", changes.modifications);
}

} // namespace velora::store

namespace velora::store::test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        database = Database::open({path(), fixtureSchema()});
        store = database->connection();
    }

    QString path() const { return dir_.filePath(QStringLiteral("test.sqlite")); }

    template <class Body>
    void write(Body&& body) { store->write(std::forward<Body>(body)); }

    // Declared first so that it is destroyed last, after the connection and the database.
    QTemporaryDir dir_;
    std::shared_ptr<Database> database;
    std::shared_ptr<Connection> store;
};

} // namespace velora::store::test
