// A downloaded catalogue stored over a stored one whose sections all changed, 5,000 and 20,000
// sections of one segment each: the repository's refresh (the stored sections read, the lists
// compared, the old sections removed, the new ones written) against a plain SQLite write of the
// same rows. Both grow with the sections alone. Then the end of the application while the
// refresh of 20,000 sections writes: how long the store's closing takes, against the store's
// whole refresh above.
#include "data/Repository/Repository.h"
#include "data/Storage/RealmStorageService.h"
#include "data/Storage/StoreConfiguration.h"
#include "rx/Rx.h"
#include "rx/qt/MainScheduler.h"
#include "support/FakeReachability.h"

#include "Smoke.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

// Two editions of one count share their ids, orders and style and differ only in titles, so
// storing "new" over "old" changes each section while adding and dropping none. For i = 7 and
// edition "new" this gives section sec-7, titled "new section 7", order 7, holding segment cln-7,
// titled "new collection 7". The benchmarks take front() of the result, so count must be at least
// 1.
std::vector<Section> catalogue(int count, const QString& edition)
{
    std::vector<Section> sections;
    sections.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        // The segment's id comes from the section's index, so no two sections share a segment:
        // 5,000 sections mean 5,000 segments and 5,000 links.
        PreviewSegment segment(QStringLiteral("cln-") + id, edition + QStringLiteral(" collection ") + id, std::nullopt,
                               SegmentType::collection);
        sections.emplace_back(QStringLiteral("sec-") + id, Section::Style::grid, edition + QStringLiteral(" section ") + id,
                              std::nullopt, qint64(i), std::nullopt, std::vector<PreviewSegment>{segment});
    }
    return sections;
}

// The catalogue service's answer to the sections' download, at once; nothing else is asked.
class DownloadedSections final : public NetworkServiceProtocol {
public:
    explicit DownloadedSections(std::vector<Section> sections) : sections_(std::move(sections)) {}

    Events<std::vector<Section>> sections() const override
    {
        // The event is itself the item of the stream. It comes as soon as someone subscribes, so
        // no network time enters the measurement.
        return Events<std::vector<Section>>::just(rx::Event<std::vector<Section>>::next(sections_));
    }
    // A stream from never() neither delivers, ends nor fails, so a request for anything but the
    // sections stays pending and sets off no writes or error handling of its own.
    Events<Section> section(const QString&) const override { return Events<Section>::never(); }
    Events<Category> category(const QString&) const override { return Events<Category>::never(); }
    Events<Collection> collection(const QString&) const override { return Events<Collection>::never(); }
    Events<Image> image(const QString&) const override { return Events<Image>::never(); }
    Events<std::vector<PreviewSegment>> categories() const override { return Events<std::vector<PreviewSegment>>::never(); }
    Events<std::vector<Collection>> favorites() const override { return Events<std::vector<Collection>>::never(); }
    Events<Collection> like(bool, const QString&) const override { return Events<Collection>::never(); }
    Events<Collection> like(bool, const QString&, const QSet<QString>&) const override { return Events<Collection>::never(); }
    Events<Collection> like(const QString&, const QSet<QString>&, const QSet<QString>&) const override
    {
        return Events<Collection>::never();
    }

private:
    std::vector<Section> sections_;
};

// Runs `block` as a write job of `service` and waits until it has committed.
void job(const RealmStorageService& service, const std::function<void()>& block)
{
    // Owned by the closure and this function together, so it stays valid whichever lets go of it
    // last, and atomic because the block may run on another thread than the loop below.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The second half of the pair is the job's input: the block runs for the value pushed into it,
    // and without onNext(true) the loop below would wait for ever.
    service.perform<bool>([block, done](const bool&) {
        block();
        *done = true;
    }).second.onNext(true);
    // The event loop has to turn while waiting, since some of the awaited work is handed on by the
    // main thread. The sleep keeps the loop from taking a whole core from the writer, at the price
    // of up to about a millisecond's delay in noticing the end.
    while (!*done) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A store in `data` holding `stored`, as the last refresh left it.
std::shared_ptr<RealmStorageService> storeHolding(const std::vector<Section>& stored, const QTemporaryDir& data)
{
    // Set before the service is made, so that the store opens in this folder and not in the user's
    // own data or an earlier iteration's folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    auto service = std::make_shared<RealmStorageService>();
    // The block captures by reference, which holds because job() returns only after the block has
    // run. All sections go into one job rather than one each.
    job(*service, [&] {
        for (const Section& section : stored)
            service->create(section, true);
    });
    return service;
}

// Mean seconds by number of sections, left by the benchmarks for main to compare. A missing key
// means that benchmark did not run.
std::map<int, double> repositorySeconds;
std::map<int, double> sqliteSeconds;

void BM_RepositoryStoresChangedCatalogue(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<Section> stored = catalogue(count, QStringLiteral("old"));
    const std::vector<Section> downloaded = catalogue(count, QStringLiteral("new"));
    double total = 0;
    for (auto _ : state) {
        // A new folder for each iteration, since a second refresh over the same store would find
        // the new titles already there. Declared first, it is removed only after the local service
        // and repository are released.
        QTemporaryDir data;
        const auto service = storeHolding(stored, data);
        auto repository = Repository::create(service, std::make_shared<DownloadedSections>(downloaded),
                                             std::make_shared<test::FakeReachability>(true));
        // The stream's start reads the stored sections; the refresh's download is saved in a
        // write job queued once the main thread hands it on: stored once the first section reads anew.
        rx::PublishSubject<rx::Unit> refresh;
        // The clock starts with the old catalogue already stored and the repository built, so
        // neither is counted.
        const auto start = Clock::now();
        const rx::Disposable subscription = repository->sections(refresh.asObservable()).subscribe([](const auto&) {});
        // A PublishSubject replays nothing, so the refresh must be pushed after the subscription;
        // before it, the request would be lost.
        refresh.onNext({});
        // Both editions use the id sec-0, so only the title tells them apart: "old section 0"
        // until the refresh has been stored, "new section 0" afterwards. A section that cannot be
        // found counts as not stored yet.
        const auto stored = [&] {
            const std::optional<Section> first = service->select<Section>(downloaded.front().id());
            return first && first->title() == downloaded.front().title();
        };
        // The empty job takes its turn among the service's write jobs, and job() keeps the event
        // loop turning meanwhile, which lets the download reach its own write job. The title is
        // looked up again after each one.
        while (!stored())
            job(*service, [] {});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        subscription.dispose();
        // With manual timing the benchmark reports only what is set here, so filling the store
        // stays out of the figures.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // The mean over the iterations: 2.0, 2.2 and 2.4 s give 2.2 s for this count.
    repositorySeconds[count] = total / double(state.iterations());
}

// Lets through the three codes of success: OK from open, exec and prepare, DONE from a finished
// insert, ROW from a step that yields a row. Anything else ends the program, so a failed write
// cannot pass for a fast one. The message is the latest error on db, so check must directly follow
// the call it judges.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The same rows, sections, segments and the list linking them, in one transaction through plain
// prepared statements, over the old rows deleted.
void BM_PlainSqliteWrite(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<Section> downloaded = catalogue(count, QStringLiteral("new"));
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        check(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("plain.sqlite"))).constData(), &db), db);
        // Laid out before the clock starts. The link table has no primary key, so its rows are
        // added by a plain INSERT, while sections and segments replace a row of the same id.
        check(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE Section (id TEXT PRIMARY KEY, style TEXT, title TEXT, subtitle TEXT, ord INTEGER);"
                           "CREATE TABLE Segment (id TEXT PRIMARY KEY, title TEXT, type TEXT);"
                           "CREATE TABLE SectionSegments (owner TEXT, position INTEGER, target TEXT);",
                           nullptr, nullptr, nullptr),
              db);
        // Preparing the statements, the inserts, the commit and the finalizing all count; opening
        // and closing the database do not.
        const auto start = Clock::now();
        sqlite3_stmt* section = nullptr;
        sqlite3_stmt* segment = nullptr;
        sqlite3_stmt* link = nullptr;
        // Values that are the same in each row stand in the SQL, and the parameters, numbered from
        // 1, carry the rest. The length -1 reads the text up to its terminating zero.
        check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Section VALUES (?, 'grid', ?, NULL, ?)", -1, &section, nullptr), db);
        check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Segment VALUES (?, ?, 'collection')", -1, &segment, nullptr), db);
        check(sqlite3_prepare_v2(db, "INSERT INTO SectionSegments VALUES (?, 0, ?)", -1, &link, nullptr), db);
        // The write lock is taken at once, and one transaction holds everything: 20,000 sections
        // make 60,000 inserts but a single commit. Committing each insert separately would measure
        // mostly the commits.
        check(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM SectionSegments; DELETE FROM Section;", nullptr, nullptr, nullptr), db);
        for (const Section& each : downloaded) {
            const QByteArray id = each.id().toUtf8();
            // The title is optional; dereferencing it is sound because catalogue() gives each
            // section one.
            const QByteArray title = each.title()->toUtf8();
            const PreviewSegment& first = each.segments().front();
            const QByteArray segmentId = first.id().toUtf8();
            const QByteArray segmentTitle = first.title().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since these arrays die at the end of
            // the turn while the statement keeps its bindings. The lengths are in bytes of UTF-8,
            // not in characters.
            sqlite3_bind_text(section, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(section, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(section, 3, each.order().value_or(0));
            check(sqlite3_step(section), db);
            // A statement that has been stepped must be reset before it takes new values. The old
            // bindings survive the reset and are overwritten in the next turn.
            sqlite3_reset(section);
            sqlite3_bind_text(segment, 1, segmentId.constData(), int(segmentId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(segment, 2, segmentTitle.constData(), int(segmentTitle.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(segment), db);
            sqlite3_reset(segment);
            sqlite3_bind_text(link, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(link, 2, segmentId.constData(), int(segmentId.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(link), db);
            sqlite3_reset(link);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        // All three go before sqlite3_close, which refuses to close a connection that still has
        // statements.
        sqlite3_finalize(section);
        sqlite3_finalize(segment);
        sqlite3_finalize(link);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sqlite3_close(db);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    sqliteSeconds[count] = total / double(state.iterations());
}

constexpr int kSmall = 5000;
constexpr int kLarge = 20000;

// Whether a write transaction holds the store, as another program finds it.
bool aWriteIsRunning(const QString& path)
{
    // The probe uses a connection of its own with no busy timeout, so BEGIN IMMEDIATE returns
    // SQLITE_BUSY at once when another connection is writing, instead of waiting. If it gets the
    // lock it gives it back by the ROLLBACK, so as not to hold up the store's own write.
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
    const bool busy = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    if (!busy)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return busy;
}

// Stays empty unless the closing benchmark ran to its end; main then leaves out the line about it.
std::optional<double> closingSeconds;
// Starts true and is and-ed with each iteration's finding, so one iteration whose new catalogue
// was committed, or whose first section is missing, makes it false for good.
bool closingAbandoned = true;

void BM_ClosingWhileACatalogueIsStored(benchmark::State& state)
{
    const std::vector<Section> stored = catalogue(kLarge, QStringLiteral("old"));
    const std::vector<Section> downloaded = catalogue(kLarge, QStringLiteral("new"));
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        const auto service = storeHolding(stored, data);
        // Asked for after storeHolding, which has just pointed the data folder at this iteration's
        // directory; earlier, the path would lead elsewhere.
        const QString path = store::Database::filePath(defaultStoreConfiguration());
        auto repository = Repository::create(service, std::make_shared<DownloadedSections>(downloaded),
                                             std::make_shared<test::FakeReachability>(true));
        rx::PublishSubject<rx::Unit> refresh;
        const rx::Disposable subscription = repository->sections(refresh.asObservable()).subscribe([](const auto&) {});
        refresh.onNext({});
        // No sleep here, so that the closing begins soon after the write does. The events must be
        // processed for the download to reach its write job at all.
        while (!aWriteIsRunning(path))
            QCoreApplication::processEvents();
        const auto start = Clock::now();
        closeDefaultStoreForWriting();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        subscription.dispose();
        // Read after the closing: "old section 0" means that the write was given up, "new section
        // 0" that it was committed first.
        const std::optional<Section> first = service->select<Section>(downloaded.front().id());
        closingAbandoned = closingAbandoned && first && first->title() != downloaded.front().title();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    closingSeconds = total / double(state.iterations());
}

} // namespace

BENCHMARK(BM_RepositoryStoresChangedCatalogue)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(velora::bench::iterations(3));
BENCHMARK(BM_PlainSqliteWrite)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(velora::bench::iterations(3));
// Takes no Arg, as the function always uses kLarge; main sets its time beside the repository's for
// the same count.
BENCHMARK(BM_ClosingWhileACatalogueIsStored)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(velora::bench::iterations(3));

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The application and the main schedulers must exist before a benchmark runs, because the
    // repository's work passes through this thread's event loop.
    rx::installMainSchedulers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line can leave out benchmarks, so each key is looked up with count()
    // first; operator[] alone would insert a zero and print it.
    for (const int count : {kSmall, kLarge})
        if (repositorySeconds.count(count) && sqliteSeconds.count(count) && sqliteSeconds[count] > 0)
            std::printf("catalogue of %d changed sections stored: %.0f ms; plain SQLite write of the same rows %.0f ms; "
                        "ratio %.2f\n",
                        count, repositorySeconds[count] * 1000, sqliteSeconds[count] * 1000,
                        repositorySeconds[count] / sqliteSeconds[count]);
    // From 5,000 to 20,000 sections is four times as many. Times of 1.0 s and 4.4 s would print
    // 4.40x against 4x, a little worse than in proportion.
    if (repositorySeconds.count(kSmall) && repositorySeconds.count(kLarge) && repositorySeconds[kSmall] > 0)
        std::printf("growth from %d to %d sections: %.2fx the time for %.0fx the sections (in proportion: %.0fx)\n", kSmall,
                    kLarge, repositorySeconds[kLarge] / repositorySeconds[kSmall], double(kLarge) / kSmall,
                    double(kLarge) / kSmall);
    if (closingSeconds && repositorySeconds.count(kLarge))
        std::printf("end of the application while %d changed sections are stored: the store closes in %.0f ms (the "
                    "whole store takes %.0f ms); the write %s\n",
                    kLarge, *closingSeconds * 1000, repositorySeconds[kLarge] * 1000,
                    closingAbandoned ? "was abandoned, the stored catalogue kept" : "committed first");
    return 0;
}
