// What the check that a loopback service is this user's costs on the main thread, on a machine
// with many sockets: ~9,000 loopback connections are opened first (~18,000 rows in the kernel's
// TCP tables, both ends of each). The reference is the reading of the whole text tables
// (/proc/net/tcp and /proc/net/tcp6) that each check made before, measured in the same run;
// a call with the token made two such checks. Then many pictures are fetched from the user's
// own loopback service, each over a checked connection of its own, with either check. The address
// check alone is measured on several threads at once.
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace velora;

namespace {

constexpr int wantedConnections = 9000;

// Both ends of many loopback connections, held open for the run.
class ManySockets {
public:
    ManySockets()
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4096) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // Room is kept for the benchmarks' own descriptors.
        const int most = std::min<int>(wantedConnections, int(limit.rlim_cur / 2) - 200);
        for (int i = 0; i < most; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                break;
            const int server = ::accept(listener_, nullptr, nullptr);
            descriptors_.push_back(client);
            if (server >= 0)
                descriptors_.push_back(server);
        }
    }
    ~ManySockets()
    {
        for (const int descriptor : descriptors_)
            ::close(descriptor);
        ::close(listener_);
    }

private:
    int listener_ = -1;
    std::vector<int> descriptors_;
};

SocketTables kernelTables()
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    QFile tcp6(QStringLiteral("/proc/net/tcp6"));
    tcp.open(QIODevice::ReadOnly);
    tcp6.open(QIODevice::ReadOnly);
    return {tcp.readAll(), tcp6.readAll()};
}

qsizetype rows()
{
    const SocketTables tables = kernelTables();
    // Each table has a header line.
    return tables.tcp.count('\n') + tables.tcp6.count('\n') - 2;
}

// A connection of this user's own service, as the program's requests make.
struct OwnConnection {
    QTcpServer service;
    QTcpSocket connection;
    QUrl url;

    OwnConnection()
    {
        service.listen(QHostAddress::LocalHost);
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(service.serverPort()));
        connection.connectToHost(QHostAddress::LocalHost, service.serverPort());
        connection.waitForConnected(5000);
    }
};

// Nanoseconds per check, filled in for the summary.
double tablesConnectionNs = 0;
double tablesListenerNs = 0;
double connectionNs = 0;
double listenerNs = 0;

double nanosecondsPer(benchmark::State& state, std::chrono::steady_clock::duration spent)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) / double(state.iterations());
}

template <class Check>
void measure(benchmark::State& state, double& result, Check check)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(check());
    result = nanosecondsPer(state, std::chrono::steady_clock::now() - start);
    state.counters["rows"] = double(rows());
}

// The reference: one read of the whole tables and a search of them, per check.
void BM_ConnectionCheckByTextTables(benchmark::State& state)
{
    OwnConnection own;
    measure(state, tablesConnectionNs, [&] {
        const SocketTables tables = kernelTables();
        return connectionServerSide(::geteuid(), own.connection.localAddress(), own.connection.localPort(),
                                    own.connection.peerAddress(), own.connection.peerPort(), tables.tcp, tables.tcp6);
    });
}

void BM_ListenerCheckByTextTables(benchmark::State& state)
{
    OwnConnection own;
    measure(state, tablesListenerNs, [&] {
        const SocketTables tables = kernelTables();
        return listenerOwner(::geteuid(), {QHostAddress(QHostAddress::LocalHost)}, own.service.serverPort(), tables.tcp,
                             tables.tcp6);
    });
}

void BM_ConnectionCheck(benchmark::State& state)
{
    OwnConnection own;
    measure(state, connectionNs, [&] { return mayUseConnection(own.connection, own.url, true); });
}

void BM_ListenerCheck(benchmark::State& state)
{
    OwnConnection own;
    measure(state, listenerNs, [&] { return listenerOwnerAt(own.url); });
}

// The check whether an address is this machine's, which every connection's use makes, on as many
// threads at once as the program's requests and the web engine's may make it: loopback, which
// needs no look at the interfaces, so that the check's own cost shows.
void BM_LoopbackAddressCheck(benchmark::State& state)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (auto _ : state)
        benchmark::DoNotOptimize(isAddressOfThisMachine(loopback));
}

// Fetches `count` pictures of 256 KiB from this user's loopback service, eight at a time as the
// picture loader may, each over a checked connection of its own.
void fetchPictures(benchmark::State& state, bool byTextTables)
{
    test::FixtureServer server;
    server.setReply("/picture.jpg", {200, QByteArray(256 * 1024, 'p')});
    HttpClient client(rx::TestScheduler::create());
    if (byTextTables)
        setSocketTablesSource(kernelTables);
    const int count = int(state.range(0));
    qint64 bytes = 0;
    int failed = 0;
    for (auto _ : state) {
        int ended = 0;
        int started = 0;
        std::vector<rx::Disposable> subscriptions;
        const auto startOne = [&] {
            HttpRequest request;
            request.url = server.url(QStringLiteral("/picture.jpg"));
            ++started;
            subscriptions.push_back(client.request(request).subscribe(
                [&](const HttpResponse& response) { bytes += response.body.size(); },
                [&](std::exception_ptr) {
                    ++failed;
                    ++ended;
                },
                [&] { ++ended; }));
        };
        while (started < std::min(count, 8))
            startOne();
        test::waitUntil(
            [&] {
                while (started < count && started - ended < 8)
                    startOne();
                return ended == count;
            },
            std::chrono::minutes(2));
    }
    setSocketTablesSource({});
    state.counters["pictures/s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = failed;
    state.SetBytesProcessed(bytes);
}

void BM_PicturesOverCheckedConnections(benchmark::State& state)
{
    fetchPictures(state, false);
}

void BM_PicturesOverCheckedConnectionsByTextTables(benchmark::State& state)
{
    fetchPictures(state, true);
}

BENCHMARK(BM_ConnectionCheckByTextTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerCheckByTextTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListenerCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackAddressCheck)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PicturesOverCheckedConnections)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PicturesOverCheckedConnectionsByTextTables)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const ManySockets sockets;
    std::printf("TCP sockets on this machine: %lld rows\n", static_cast<long long>(rows()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (connectionNs > 0 && tablesConnectionNs > 0)
        std::printf("check of a connection: %.1f us, by the text tables %.1f us (ratio %.0fx); a call with the token "
                    "made two table reads before (%.1f ms), one connection check now\n",
                    connectionNs / 1e3, tablesConnectionNs / 1e3, tablesConnectionNs / connectionNs,
                    (tablesConnectionNs + tablesListenerNs) / 1e6);
    if (listenerNs > 0 && tablesListenerNs > 0)
        std::printf("check of a port's listeners: %.1f us, by the text tables %.1f us (ratio %.0fx)\n", listenerNs / 1e3,
                    tablesListenerNs / 1e3, tablesListenerNs / listenerNs);
    return 0;
}
