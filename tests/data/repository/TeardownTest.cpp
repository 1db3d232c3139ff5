#include "RepositoryFixture.h"

#include "data/Objects/RealmSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {
namespace {

constexpr int kSections = 20000;

QByteArray manySections()
{
    QJsonArray sections;
    for (int i = 0; i < kSections; ++i)
        sections.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("sec-%1").arg(i)},
                                    {QStringLiteral("style"), QStringLiteral("grid")},
                                    {QStringLiteral("order"), i},
                                    {QStringLiteral("segments"), QJsonArray()}});
    return QJsonDocument(QJsonObject{{QStringLiteral("images"), QJsonArray()},
                                     {QStringLiteral("collections"), QJsonArray()},
                                     {QStringLiteral("categories"), QJsonArray()},
                                     {QStringLiteral("sections"), sections}})
        .toJson(QJsonDocument::Compact);
}

// How far the refresh has gone when its owners are destroyed.
enum class Stage { requestQueued, requestSent, answerArrived, writing };

// A refresh of a long list whose repository, storage service, network service and HTTP client
// all go at once, at each stage of the refresh and again under the load of the others, as the
// program quitting during a refresh does. The application's end then abandons the write running
// and refuses the rest: the store holds the whole list or none of it.
TEST(Teardown, OwnersDestroyedDuringALargeRefreshLeaveTheListWholeOrAbsent)
{
    const ServedCatalogue catalogue(manySections());
    const rx::BehaviorSubject<std::optional<QString>> token{std::nullopt};
    const rx::PublishSubject<rx::Unit> never;
    const Stage stages[] = {Stage::requestQueued, Stage::requestSent, Stage::answerArrived, Stage::writing};
    for (int round = 0; round < 3; ++round) {
        for (const Stage stage : stages) {
            SCOPED_TRACE(testing::Message() << "round " << round << " stage " << int(stage));
            const TemporaryXdgDirs dirs;
            TaskCounter tasks;
            auto storage = std::make_shared<RealmStorageService>();
            auto client = std::make_shared<HttpClient>(rx::Schedulers::main());
            auto network = std::make_shared<VeloraNetworkService>(
                std::make_shared<Provider>(token.asObservable(), client, catalogue.baseUrl()));
            auto repository = Repository::create(storage, network, std::make_shared<FakeReachability>(true));
            const rx::Disposable refresh = repository->sections(never.asObservable()).subscribe([](const auto&) {});
            if (stage != Stage::requestQueued) {
                ASSERT_TRUE(waitUntil([&] { return tasks.resumed == 1; }));
            }
            if (stage == Stage::answerArrived) {
                ASSERT_TRUE(waitUntil([&] { return tasks.completed == 1; }));
            }
            if (stage == Stage::writing) {
                // This refresh's own write, holding its repository: the store may also be held by
                // a write queued before the last stage's end, which finds its repository gone.
                ASSERT_TRUE(waitUntil([&] { return repository.use_count() > 1 && aWriteIsRunning(); }));
            }

            refresh.dispose();
            repository.reset();
            network.reset();
            client.reset();
            storage.reset();
            closeDefaultStoreForWriting();

            const std::int64_t stored = openStore()->count(RealmSection::className());
            EXPECT_TRUE(stored == 0 || stored == kSections) << stored;
        }
    }
}

} // namespace
} // namespace velora::test
