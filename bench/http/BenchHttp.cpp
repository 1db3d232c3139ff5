// Peak memory of the HTTP client's transfers from a loopback server that sends as fast as it
// is read: answers of no declared size refused at the cap (one, then three at once, as the
// picture loader fetches), a large one accepted, and one as large as the cap that declares its
// size. Each case runs in a process of its own, so
// its peak resident size is its own; the figure printed is the growth over the process's
// resident size before the transfers.
#include "foundation/HttpClient.h"
#include "foundation/HttpError.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include "Smoke.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velora;
using Behaviour = test::FixtureServer::Behaviour;

constexpr double mebibyte = 1024.0 * 1024.0;

double peakResidentMebibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Fetches `count` flooding answers at once with `cap`, and prints what was held and sent; false
// when the transfers did not end. With `declared`, each answer says it is that large.
bool fetchFloods(int argc, char** argv, const char* name, int count, qint64 cap, qint64 declared = -1)
{
    QCoreApplication app(argc, argv);
    test::FixtureServer server;
    QList<QPair<QByteArray, QByteArray>> headers;
    if (declared >= 0)
        headers.append({"Content-Length", QByteArray::number(declared)});
    server.setReply("/flood", {200, QByteArray(64 * 1024, 'x'), Behaviour::flood, headers});
    HttpClient client(rx::TestScheduler::create());
    const double before = peakResidentMebibytes();

    int ended = 0;
    int refused = 0;
    qint64 received = 0;
    std::vector<rx::Disposable> subscriptions;
    for (int i = 0; i < count; ++i) {
        HttpRequest request;
        request.url = server.url(QStringLiteral("/flood"));
        request.maxBodySize = cap;
        subscriptions.push_back(client.request(request).subscribe(
            [&](const HttpResponse& response) { received += response.body.size(); },
            [&](std::exception_ptr) {
                ++refused;
                ++ended;
            },
            [&] { ++ended; }));
    }
    if (!test::waitUntil([&] { return ended == count && !server.flooding(); }, std::chrono::minutes(2))) {
        std::printf("%-34s did not end\n", name);
        return false;
    }
    std::printf("%-34s cap %4.0f MiB  refused %d/%d  accepted %6.1f MiB  sent %6.1f MiB  "
                "peak growth %6.1f MiB\n",
                name, double(cap) / mebibyte, refused, count, double(received) / mebibyte,
                double(server.flooded()) / mebibyte, peakResidentMebibytes() - before);
    return true;
}

// Runs `work` in a child process: whether it ran to its end and returned true.
bool inChild(const std::function<bool()>& work)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const bool ended = work();
        std::fflush(stdout);
        _exit(ended ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    if (WIFSIGNALED(status))
        std::printf("the case ended on signal %d\n", WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 defaultCap = HttpRequest().maxBodySize;
    bool ran = inChild([&] { return fetchFloods(argc, argv, "one answer past the cap", 1, defaultCap); });
    // The other cases take the same path with more bytes: the smoke pass spares them.
    if (bench::smoke())
        return ran ? 0 : 1;
    ran &= inChild([&] { return fetchFloods(argc, argv, "three answers past the cap at once", 3, defaultCap); });
    // The flood ends after 256 MiB, under this cap.
    ran &= inChild([&] { return fetchFloods(argc, argv, "one 256 MiB answer accepted", 1, 300 * 1024 * 1024); });
    ran &= inChild([&] {
        return fetchFloods(argc, argv, "one answer of the cap, declared", 1, defaultCap, defaultCap);
    });
    return ran ? 0 : 1;
}
