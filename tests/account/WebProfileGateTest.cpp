#include "account/WebProfile.h"
#include "foundation/ConnectionGate.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace velora;

namespace {

// The TCP sockets this process listens on, as the kernel lists them.
int listenersOfThisProcess()
{
    QSet<QByteArray> held;
    for (const QString& descriptor : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t size = ::readlink(QFile::encodeName(QStringLiteral("/proc/self/fd/") + descriptor).constData(), target,
                                        sizeof target);
        if (size > 0)
            held.insert(QByteArray(target, size));
    }
    int listening = 0;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table{QString::fromLatin1(path)};
        if (!table.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : table.readAll().split('\n')) {
            // Columns: slot, local address, remote address, state (0A listening), ..., inode.
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() > 9 && columns[3] == "0A" && held.contains("socket:[" + columns[9] + ']'))
                ++listening;
        }
    }
    return listening;
}

} // namespace

// A program that links the pages' library holds no port until it makes their first profile:
// only then does the gate take its port, and the engine read the switches that name it.
TEST(WebProfileGateDeathTest, NoPortIsHeldBeforeTheFirstProfile)
{
    EXPECT_EXIT(
        {
            const quint16 port = ConnectionGate::shared().port();
            const int listening = listenersOfThisProcess();
            const bool switched = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("proxy-server");
            std::fprintf(stderr, "gate port %u, listening sockets %d, gate's switches set %d\n", port, listening, switched);
            std::_Exit(port == 0 && listening == 0 && !switched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "gate port 0, listening sockets 0, gate's switches set 0");
}
