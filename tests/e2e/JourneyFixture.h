/*
 * Gives a journey its private surroundings: a temporary folder tree with the program's settings,
 * and a catalogue service running as a process of its own. The service has to start first, since
 * its address is read from a line it prints, and Home then hands that address to the program in
 * its environment. The token, name and password are searched for in the output of the latest
 * start. Titles, ids and pictures are read straight from the catalogue's folder on disk, so they
 * can be had while the service is stopped.
 */
#pragma once

#include "support/ChildProcess.h"
#include "support/StopProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velora::e2e {

using namespace std::chrono_literals;

// A home of its own: HOME, the XDG folders and a private runtime folder, and the settings file
// the program reads at start.
struct Home {
    Home()
    {
        for (const char* folder : {"home", "config", "data", "cache", "state", "runtime"})
            QDir().mkpath(dir.filePath(QLatin1String(folder)));
        // The XDG rules ask for a runtime folder that its owner alone can enter; mkpath leaves the
        // mode to the umask.
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment(const QUrl& catalogue) const
    {
        // Built on the caller's environment, so the program uses the display and session bus the
        // tests watch; the inserts below replace inherited values of the same name.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("VELORA_CATALOGUE_URL"), catalogue.toString());
        // The tests look at X windows, so the X11 platform is set over whatever the caller chose.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Values as the settings file keeps them: each with its type.
    void setSettings(const std::map<QString, QJsonValue>& values) const
    {
        // Merges into the file: keys not named in `values` keep what they had, so a call between
        // two runs can change rotateInterval and leave the rest. A missing file or one that does
        // not parse counts as empty.
        const QString path = dir.filePath(QStringLiteral("config/Velora/defaults.json"));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QJsonObject root;
        if (file.open(QIODevice::ReadOnly))
            root = QJsonDocument::fromJson(file.readAll()).object();
        // Closed before the second open below, which fails on a file that is still open.
        file.close();
        QJsonObject stored = root.value(QStringLiteral("values")).toObject();
        for (const auto& [key, value] : values) {
            // Booleans and numbers are the two kinds handled: false is stored with type bool and
            // value false, 4.0 with type double and value 4.
            const char* type = value.isBool() ? "bool" : "double";
            stored.insert(key, QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}});
        }
        root.insert(QStringLiteral("format"), 1);
        root.insert(QStringLiteral("values"), stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }

    QTemporaryDir dir;
};

// The catalogue server over a catalogue it generates, on a free port.
struct CatalogueServer {
    CatalogueServer() : catalogue(folder.filePath(QStringLiteral("catalogue"))) {}

    // On a free port, or on the one it had before where `again`, as scripts/run starts it.
    void start(bool generate, bool again = false)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Read before url is cleared, as an empty URL has no port. Port 0 lets the system pick
        // one, which the service's own line then tells.
        const QString port = again ? QString::number(url.port()) : QStringLiteral("0");
        url.clear();
        // Emptied so that the serving line of an earlier start cannot match. A token printed by
        // that start goes too, so copy it before starting again without `generate`.
        output.clear();
        QStringList arguments{QStringLiteral("--root"), catalogue, QStringLiteral("--port"), port};
        if (generate)
            arguments << QStringLiteral("--generate");
        process.start(QStringLiteral(VELORA_CATALOGUE_SERVER), arguments);
        static const QRegularExpression serving(QStringLiteral("serving .* at (http://\\S+)"));
        // The wait also ends when the process does, so a service that fails to start is reported
        // without sitting out the 60 seconds; url is then still empty, as after a timeout.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAll());
                const auto match = serving.match(output);
                if (match.hasMatch())
                    url = QUrl(match.captured(1));
                return !url.isEmpty() || process.state() == QProcess::NotRunning;
            },
            60s));
        ASSERT_FALSE(url.isEmpty()) << output.toStdString();
    }
    // Runs before the members are destroyed, so the service is stopped before its folder is
    // deleted.
    ~CatalogueServer() { test::stopProcess(process); }

    // The ids of the pictures of the collection titled `title`, in the catalogue's order.
    QStringList pictureIds(const QString& title) const
    {
        QFile file(catalogue + QStringLiteral("/catalogue.json"));
        file.open(QIODevice::ReadOnly);
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        QStringList ids;
        for (const QJsonValue& collection : document.value(QStringLiteral("collections")).toArray())
            if (collection[QStringLiteral("title")].toString() == title)
                for (const QJsonValue& id : collection[QStringLiteral("images")].toArray())
                    ids << id.toString();
        return ids;
    }
    // The pictures of the collection titled `title`, by id, as the desktop gets them.
    std::map<QString, QImage> pictures(const QString& title) const
    {
        std::map<QString, QImage> result;
        // An id whose file does not load still gets an entry, with a null image, so the map's size
        // counts ids and not loaded pictures.
        for (const QString& id : pictureIds(title))
            result[id] = QImage(catalogue + QStringLiteral("/pictures/%1/original.jpg").arg(id));
        return result;
    }

    // The sample account's token, as the generating start printed it.
    QString token() const
    {
        static const QRegularExpression printed(QStringLiteral("account token: (\\S+)"));
        return printed.match(output).captured(1);
    }
    // Its name and password, as printed too.
    QString accountName() const
    {
        // The capture ends before the comma: "name demo, password x" gives "demo". Without a match
        // the result is empty.
        static const QRegularExpression printed(QStringLiteral("account page sign-in: name (\\S+),"));
        return printed.match(output).captured(1);
    }
    QString password() const
    {
        static const QRegularExpression printed(QStringLiteral("account page sign-in: name \\S+, password (\\S+)"));
        return printed.match(output).captured(1);
    }
    QString collectionId(const QString& title) const
    {
        QFile file(catalogue + QStringLiteral("/catalogue.json"));
        file.open(QIODevice::ReadOnly);
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& collection : document.value(QStringLiteral("collections")).toArray())
            if (collection[QStringLiteral("title")].toString() == title)
                return collection[QStringLiteral("id")].toString();
        return {};
    }

    // The status the service answered `request` with, `body` sent; 0 for none.
    int send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body = {})
    {
        // Callers pass a relative path, such as api/v1/collections/7/like, which is joined to the
        // address of the latest start.
        request.setUrl(url.resolved(request.url()));
        QNetworkAccessManager network;
        // Declared after the manager, which is the reply's parent: the reply is destroyed first
        // and so is not deleted twice.
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
        test::waitUntil([&] { return reply->isFinished(); }, 30s);
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Another desktop signed in as the sample account changes its password, which ends every
    // sign-in of the account.
    int changePassword(const QString& signedIn, const QString& current, const QString& fresh)
    {
        QNetworkRequest request(QUrl(QStringLiteral("account/password")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // The token goes in as a cookie here, while like() sends it as a bearer token.
        request.setRawHeader("Cookie", "velora_account=" + signedIn.toUtf8());
        QUrlQuery form;
        // Values are percent-encoded beforehand because QUrlQuery leaves a plus sign alone, which
        // form decoding reads as a space: a+b is sent as a%2Bb.
        for (const auto& [field, value] : {std::pair(QStringLiteral("current"), current), std::pair(QStringLiteral("password"), fresh),
                                           std::pair(QStringLiteral("again"), fresh)})
            form.addQueryItem(field, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return send(request, "POST", form.query(QUrl::FullyEncoded).toUtf8());
    }
    int like(const QString& signedIn, const QString& collection)
    {
        QNetworkRequest request(QUrl(QStringLiteral("api/v1/collections/%1/like").arg(collection)));
        request.setRawHeader("Authorization", "Bearer " + signedIn.toUtf8());
        return send(request, "PUT");
    }

    // Declared before `catalogue`, whose path the constructor takes from it, and before `process`,
    // so it is deleted after the process object is gone.
    QTemporaryDir folder;
    QString catalogue;
    test::ChildProcess process;
    // Set by start and kept when the process stops: a restart takes its port from here, and an
    // offline run is still given the old address.
    QUrl url;
    QString output;
};

} // namespace velora::e2e
