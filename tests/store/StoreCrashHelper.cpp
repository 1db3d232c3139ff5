// Commits a known state to the store file named by its argument, then opens a large write,
// says "inside" on standard output and waits to be killed.
#include "FixtureSchema.h"

#include "store/Connection.h"
#include "store/Database.h"

#include <cstdio>
#include <unistd.h>

using namespace velora::store;
using namespace velora::store::test;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    auto database = Database::open({QString::fromLocal8Bit(argv[1]), fixtureSchema()});
    auto store = database->connection();
    store->write([&] { store->add(album(QStringLiteral("a1"), QStringLiteral("first"), {photo(QStringLiteral("p1")), photo(QStringLiteral("p2"))})); });
    store->write([&] {
        store->add(album(QStringLiteral("a1"), QStringLiteral("second"), {photo(QStringLiteral("p1"))}));
        store->add(album(QStringLiteral("a2"), QStringLiteral("t"), {photo(QStringLiteral("p3"))}));
    });

    // Big enough to spill uncommitted pages into the WAL file.
    store->beginWrite();
    store->add(album(QStringLiteral("a1"), QStringLiteral("uncommitted")));
    for (int i = 0; i < 20000; ++i)
        store->add(album(QStringLiteral("big%1").arg(i), QString(200, QLatin1Char('x')), {photo(QStringLiteral("bp%1").arg(i), QString(200, QLatin1Char('y')))}));
    std::fputs("inside\n", stdout);
    std::fflush(stdout);
    for (;;)
        pause();
}
