#include "support/ServedCatalogue.h"
#include "foundation/HttpClient.h"
#include "rx/TestScheduler.h"
#include "support/StreamAwait.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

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
