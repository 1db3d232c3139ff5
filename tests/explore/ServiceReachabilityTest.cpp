#include "ExploreFixture.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/ServiceReachability.h"
#include "screens/explore/CategoryViewModel.h"

#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

const uint me = ::geteuid();
const uint other = ::geteuid() + 1;

// Port 18300 of 127.0.0.1 as the kernel's tables list it: listened on by `owner`, or by nobody.
struct CataloguePort {
    CataloguePort()
    {
        setSocketTablesSource([this] {
            ++reads;
            QByteArray tcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
            if (owner)
                tcp += QStringLiteral("   0: 0100007F:477C 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %1\n")
                           .arg(*owner)
                           .toLatin1();
            return SocketTables{tcp, {}};
        });
    }
    ~CataloguePort() { setSocketTablesSource({}); }

    std::optional<uint> owner;
    int reads = 0;
};

} // namespace

TEST(ServiceReachability, AServiceOnThisComputerCountsAsReachableOnlyWhileNoOtherUserListensThere)
{
    struct Case {
        const char* name;
        const char* service;
        std::optional<uint> owner;
        bool networkUp;
        bool reachable;
    };
    const Case cases[] = {
        {"another user's listener", "http://127.0.0.1:18300/", other, true, false},
        {"another user's listener, by name", "http://localhost:18300/", other, true, false},
        {"this user's listener", "http://127.0.0.1:18300/", me, true, true},
        {"nobody listens: a stopped service", "http://127.0.0.1:18300/", std::nullopt, true, true},
        {"https", "https://127.0.0.1:18300/", other, true, true},
        {"another host", "http://catalogue.example:18300/", other, true, true},
        {"this user's listener, network down", "http://127.0.0.1:18300/", me, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scheduler = rx::TestScheduler::create();
        CataloguePort port;
        port.owner = c.owner;
        ServiceReachability reachability(std::make_shared<test::FakeReachability>(c.networkUp), QUrl(c.service), scheduler);
        EXPECT_EQ(reachability.isReachable(), c.reachable);
    }
}

// While the catalogue's port is another user's the category shows its offline placeholder and the
// port is asked again every two seconds; while it is this user's nothing is asked until a call
// to it is refused.
TEST(ServiceReachability, ACategoryIsOfflineWhileAnotherUserListensAtTheCatalogue)
{
    test::ExploreFakes fakes;
    CataloguePort port;
    port.owner = other;
    auto reachability = std::make_shared<ServiceReachability>(fakes.reachability, QUrl("http://127.0.0.1:18300/"),
                                                              rx::Schedulers::main());
    ExploreServices services = fakes.services();
    services.reachability = reachability;
    CategoryViewModel model(QStringLiteral("k"), services);
    std::vector<bool> changes;
    std::vector<bool> hidden;
    rx::DisposeBag bag;
    reachability->changes().subscribe([&](bool reachable) { changes.push_back(reachable); }).disposed(bag);
    model.isPlaceholderHidden().drive([&](bool value) { hidden.push_back(value); }).disposed(bag);
    fakes.scheduler->advanceBy(1ms);
    fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(Category(test::segment("k", SegmentType::category), {})));
    fakes.scheduler->advanceBy(1ms);
    EXPECT_FALSE(reachability->isReachable());
    EXPECT_EQ(hidden, std::vector<bool>{false}) << "the placeholder is shown";

    port.owner = me;
    fakes.scheduler->advanceTo(1999ms);
    EXPECT_TRUE(changes.empty());
    fakes.scheduler->advanceTo(2s);
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(hidden, (std::vector<bool>{false, true}));
    EXPECT_EQ(fakes.repository->forces, 1) << "reachable again: the category is asked anew";

    const int readsWhileReachable = port.reads;
    port.owner = other;
    fakes.scheduler->advanceTo(600s);
    EXPECT_EQ(port.reads, readsWhileReachable) << "an idle program is not woken while its service is reachable";
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_FALSE(mayReach(QUrl("http://127.0.0.1:18300/api/v1/sections")));
    fakes.scheduler->advanceBy(1ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "a refused call has it asked again";

    // The network going down is told at once; coming up, the listener is asked before anything is said.
    port.owner = me;
    fakes.reachability->setReachable(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    fakes.scheduler->advanceTo(610s);
    EXPECT_FALSE(reachability->isReachable()) << "the network is still down";
    port.owner = other;
    fakes.reachability->setReachable(true);
    fakes.scheduler->advanceTo(611s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "up, but the port is another user's";
    port.owner = std::nullopt;
    fakes.scheduler->advanceTo(613s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true})) << "nobody listens: as the network says";
}
