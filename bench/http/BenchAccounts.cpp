// What keeping accounts and likes on disk costs the catalogue service. Over HTTP, on one kept-alive
// connection of one client to the service program over a generated catalogue: likes (a like and
// an unlike in turn, each a change synced to disk before it is answered) against a catalogue read
// (one collection, as the account sees it), with the likes a second the client sustains, which
// must be at least 200. In the service's own code, without HTTP or the password hash: a sign-up
// and a like, each kept, against the same read. Each prints the median and the 99th percentile.
// Reads beside a like that waits for another program's lock on the accounts file, against the
// same read: each must be answered within a tenth of a second (median), the like waiting meanwhile.
// The catalogue folder is a temporary one, on the disk of TMPDIR (or /tmp).
#include "Catalogue.h"
#include "PasswordHash.h"
#include "SampleCatalogue.h"

#include "Smoke.h"

#include "rx/qt/MainScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <functional>
#include <vector>

namespace {

using namespace velora;

struct Figures {
    double median = 0;
    double p99 = 0;
};

// Times `count` runs of `step`, in milliseconds.
Figures timed(int count, const std::function<bool()>& step, bool* ok)
{
    std::vector<double> times;
    times.reserve(count);
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!step())
            *ok = false;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

void print(const char* what, const Figures& figures, const Figures& read)
{
    std::printf("%-34s median %7.3f ms  p99 %7.3f ms   (catalogue read: median %6.3f ms, p99 %6.3f ms; ratio %5.1f)\n",
                what, figures.median, figures.p99, read.median, read.p99, figures.median / read.median);
}

// One kept-alive connection; each request waits for its whole answer.
class Client {
public:
    explicit Client(quint16 port) : port_(port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket_.waitForConnected(5000);
    }
    // The status of the answer; 0 when none came.
    int send(const QByteArray& method, const QByteArray& path, const QByteArray& headers)
    {
        socket_.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n" +
                      headers + "Content-Length: 0\r\n\r\n");
        QByteArray answer;
        qsizetype end = -1;
        qint64 length = -1;
        while (socket_.waitForReadyRead(5000) || socket_.bytesAvailable() > 0) {
            answer += socket_.readAll();
            if (end < 0 && (end = answer.indexOf("\r\n\r\n")) >= 0) {
                static const QRegularExpression declared(QStringLiteral("(?i)content-length: *(\\d+)"));
                length = declared.match(QString::fromLatin1(answer.left(end))).captured(1).toLongLong();
            }
            if (end >= 0 && answer.size() >= end + 4 + length)
                break;
        }
        return end < 0 ? 0 : answer.mid(9, 3).toInt();
    }

private:
    quint16 port_;
    QTcpSocket socket_;
};

// Over HTTP to the service program; false when it could not be measured or likes fall short.
bool overHttp(const QString& root, int count)
{
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(VELORA_CATALOGUE_SERVER),
                  {QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--generate")});
    QString output;
    static const QRegularExpression serving(QStringLiteral("serving .* at http://127\\.0\\.0\\.1:(\\d+)/"));
    static const QRegularExpression token(QStringLiteral("account token: (\\S+)"));
    while (!serving.match(output).hasMatch() && service.waitForReadyRead(60000))
        output += QString::fromUtf8(service.readAll());
    const auto port = quint16(serving.match(output).captured(1).toUInt());
    if (port == 0) {
        std::printf("the service did not start: %s\n", qPrintable(output));
        return false;
    }
    QFile file(root + QStringLiteral("/catalogue.json"));
    file.open(QIODevice::ReadOnly);
    const QByteArray collection =
        QJsonDocument::fromJson(file.readAll())[QStringLiteral("collections")][0][QStringLiteral("id")].toString().toUtf8();
    const QByteArray bearer = "Authorization: Bearer " + token.match(output).captured(1).toUtf8() + "\r\n";
    const QByteArray path = "/api/v1/collections/" + collection;

    Client client(port);
    bool ok = true;
    const Figures read = timed(count, [&] { return client.send("GET", path, bearer) == 200; }, &ok);
    int turn = 0;
    QElapsedTimer all;
    all.start();
    const Figures like = timed(count, [&] {
        return client.send(turn++ % 2 == 0 ? "PUT" : "DELETE", path + "/like", bearer) == 200;
    }, &ok);
    const double perSecond = count / (double(all.nsecsElapsed()) / 1e9);
    // Another program's write lock, then a like on a connection of its own, left waiting.
    sqlite3* other = nullptr;
    sqlite3_open(QFile::encodeName(root + QStringLiteral("/accounts.sqlite")).constData(), &other);
    const bool locked = sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    QTcpSocket waiting;
    waiting.connectToHost(QStringLiteral("127.0.0.1"), port);
    waiting.waitForConnected(5000);
    waiting.write("PUT " + path + "/like HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + bearer +
                  "Content-Length: 0\r\n\r\n");
    waiting.waitForBytesWritten(5000);
    // The first read after the like meets it under way; the rest follow, well within the 3 s it waits.
    QElapsedTimer first;
    first.start();
    ok = client.send("GET", path, bearer) == 200 && ok;
    const double firstRead = double(first.nsecsElapsed()) / 1e6;
    const Figures beside = timed(std::min(count, 200), [&] { return client.send("GET", path, bearer) == 200; }, &ok);
    const bool stillWaiting = waiting.bytesAvailable() == 0 && !waiting.waitForReadyRead(0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    waiting.waitForReadyRead(5000);
    const bool likeKept = waiting.readAll().startsWith("HTTP/1.1 200");
    service.terminate();
    service.waitForFinished();
    if (!ok) {
        std::printf("a request over HTTP failed\n");
        return false;
    }
    print("like, over HTTP, kept", like, read);
    std::printf("likes from one client: %.0f a second (at least 200)\n", perSecond);
    print("read beside a like waiting on a lock", beside, read);
    std::printf("first read after the like: %.3f ms; the like waited through the reads: %s; answered 200 once let go: "
                "%s (goal: each within 100 ms)\n",
                firstRead, stillWaiting ? "yes" : "no", likeKept ? "yes" : "no");
    return velora::bench::smoke() ||
           (perSecond >= 200 && locked && stillWaiting && likeKept && firstRead < 100 && beside.median < 100);
}

// In the service's own code, on a catalogue it generated.
bool inProcess(const QString& root, int count)
{
    catalogue::generateSampleCatalogue(root);
    catalogue::Catalogue catalogue = catalogue::Catalogue::load(root);
    const QString hash = catalogue::hashPassword(QStringLiteral("secret"));
    QFile file(root + QStringLiteral("/catalogue.json"));
    file.open(QIODevice::ReadOnly);
    const QString collection =
        QJsonDocument::fromJson(file.readAll())[QStringLiteral("collections")][0][QStringLiteral("id")].toString();
    QString viewer;
    if (catalogue.signUpHashed(QStringLiteral("reader"), hash, viewer) != catalogue::Catalogue::Change::done)
        return false;

    bool ok = true;
    const Figures read = timed(count, [&] { return catalogue.collection(collection, viewer).has_value(); }, &ok);
    int turn = 0;
    const Figures like = timed(count, [&] {
        return catalogue.likeAll(viewer, collection, turn++ % 2 == 0) == catalogue::Catalogue::Change::done;
    }, &ok);
    int made = 0;
    const Figures signUp = timed(count, [&] {
        QString token;
        return catalogue.signUpHashed(QStringLiteral("user%1").arg(made++), hash, token) ==
               catalogue::Catalogue::Change::done;
    }, &ok);
    if (!ok) {
        std::printf("a change in the service's code was not kept\n");
        return false;
    }
    print("like, in the service, kept", like, read);
    print("sign-up (hash made before), kept", signUp, read);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The accounts file is checkpointed on the main scheduler, as in the service.
    velora::rx::installMainSchedulers();
    const int count = velora::bench::smoke() ? 4 : 2000;
    QTemporaryDir overHttpRoot, inProcessRoot;
    const bool http = overHttp(overHttpRoot.filePath(QStringLiteral("catalogue")), count);
    const bool own = inProcess(inProcessRoot.filePath(QStringLiteral("catalogue")), count);
    return http && own ? 0 : 1;
}
