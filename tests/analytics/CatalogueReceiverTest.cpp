/*
 * Checks how the test catalogue server takes events posted to /actions: which bodies it accepts,
 * how many it remembers and how it bounds its log. One test posts through HttpClient and waits for
 * each status; the other sends whole batches down a raw socket with postAll. Both then look at
 * what the server holds in memory and at the log on disk. The log path is set before the first
 * post, so that the file starts with the first event.
 */
#include "support/ServedCatalogue.h"
#include "foundation/HttpClient.h"
#include "rx/TestScheduler.h"
#include "support/StreamAwait.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// Posts the events one after the other on one connection, without waiting between them; true
// once each was answered 201.
bool postAll(const test::ServedCatalogue& catalogue, const QList<QByteArray>& bodies)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
    QByteArray requests;
    for (const QByteArray& body : bodies)
        requests += "POST /actions HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body;
    // The socket may still be connecting here; Qt buffers the bytes and sends them once the
    // connection stands.
    socket.write(requests);
    QByteArray answers;
    const QByteArray created = "HTTP/1.1 201 ";
    // Answers accumulate over the rounds, so a status line split between two reads is still
    // counted. A server that hangs up early ends the wait too, and the count below then comes out
    // short.
    test::waitUntil([&] {
        answers += socket.readAll();
        return answers.count(created) == bodies.size() || socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answers.count(created) == bodies.size();
}

} // namespace

TEST(CatalogueServerActions, KeepsEachJsonObjectAndRefusesTheRest)
{
    test::ServedCatalogue catalogue("{}");
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("received.jsonl"));
    catalogue.server().setAnalyticsLog(logPath);
    HttpClient client(rx::TestScheduler::create());
    auto post = [&](const QByteArray& body) {
        HttpRequest request;
        request.method = "POST";
        request.url = catalogue.baseUrl().resolved(QUrl(QStringLiteral("actions")));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        return test::awaitValue(client.request(request)).statusCode;
    };

    // 8 bytes before the padding, 65526 of it and 2 after it make exactly 65536, the largest body
    // expected to pass; the 413 case below pads with 65536 and comes to 65546.
    const QByteArray padded = R"({"pad":")" + QByteArray(64 * 1024 - 10, 'x') + R"("})";
    ASSERT_LE(padded.size(), 64 * 1024);
    const std::vector<std::pair<QByteArray, int>> cases{
        {R"({"ea":"App Opened","el":false})", 201},
        {padded, 201},
        {R"(["not", "an", "object"])", 400},
        {R"("text")", 400},
        {"{broken", 400},
        {"", 400},
        {R"({"pad":")" + QByteArray(64 * 1024, 'x') + R"("})", 413},
    };
    for (const auto& [body, status] : cases)
        EXPECT_EQ(post(body), status) << body.left(40).toStdString();

    // Refused bodies leave no trace: just the two answered 201 are kept, in the order sent.
    const auto actions = catalogue.server().actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], QJsonDocument::fromJson(cases[0].first).object());
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last newline
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object(), actions[0]);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object(), actions[1]);
}

TEST(CatalogueServerActions, KeepsTheLatestEventsAndALogOfBoundedSize)
{
    using Server = catalogue::CatalogueServer;
    test::ServedCatalogue catalogue("{}");
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("received.jsonl"));
    catalogue.server().setAnalyticsLog(logPath);
    const auto event = [](int n, const QByteArray& pad = {}) {
        return QJsonDocument(QJsonObject{{"n", n}, {"pad", QString::fromLatin1(pad)}}).toJson(QJsonDocument::Compact);
    };

    // Three more than the server keeps, so events 0, 1 and 2 must drop out and 3 becomes the
    // oldest.
    const int small = int(Server::maxKeptActions) + 3;
    QList<QByteArray> events;
    for (int n = 0; n < small; ++n)
        events.append(event(n));
    ASSERT_TRUE(postAll(catalogue, events));
    const auto& actions = catalogue.server().actions();
    ASSERT_EQ(actions.size(), Server::maxKeptActions);
    EXPECT_EQ(actions.front().value("n").toInt(), 3);
    EXPECT_EQ(actions.back().value("n").toInt(), small - 1);

    const QByteArray pad(60 * 1024, 'x');
    // With q = maxLogSize / pad.size(), q + 1 pads alone outgrow one log, so q + 2 events force a
    // move to the .1 file, while each body stays under the 64 KiB limit.
    const int total = small + int(Server::maxLogSize / pad.size()) + 2;
    events.clear();
    for (int n = small; n < total; ++n)
        events.append(event(n, pad));
    ASSERT_TRUE(postAll(catalogue, events));
    EXPECT_LE(QFileInfo(logPath).size(), Server::maxLogSize);
    EXPECT_LE(QFileInfo(logPath + ".1").size(), Server::maxLogSize);
    const QList<QJsonObject> previous = test::jsonLines(logPath + ".1");
    const QList<QJsonObject> current = test::jsonLines(logPath);
    ASSERT_FALSE(previous.isEmpty());
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.back().value("n").toInt(), total - 1);
    EXPECT_EQ(current.front().value("n").toInt(), previous.back().value("n").toInt() + 1) << "nothing lost in between";
}
