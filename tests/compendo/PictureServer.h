/*
 * Gives a test the path from an HTTP request to an image manager with a cache behind one object.
 * serve() registers a reply with the loopback server and returns an image that points at it, and
 * model() pairs such an image with the manager for a view to load. The cache lives in a temporary
 * folder that goes away with the struct.
 */
#pragma once

#include "Cachory/Cachory.h"
#include "Compendo/ComponentModel.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "foundation/HttpClient.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/PictureHeaders.h"

#include <QTemporaryDir>

namespace velora::test {

// The image manager over a loopback server whose pictures the test serves, holds or fails.
struct PictureServer {
    FixtureServer server;
    QTemporaryDir caches;
    // Must stay declared after `caches`: members are initialised in declaration order, and this
    // initialiser reads caches.path().
    std::shared_ptr<DefaultFotrel> manager = DefaultFotrel::create(
        ProgressiveLoader::create(std::make_shared<HttpClient>(rx::TestScheduler::create())), Cachory::create(caches.path()));

    // A catalogue image whose every size class is one PNG of `colour`.
    Image serve(const QString& id, const QColor& colour, FixtureServer::Behaviour behaviour = FixtureServer::Behaviour::respond,
                Image::Palette palette = {QStringLiteral("#102030"), QStringLiteral("#405060")})
    {
        const QByteArray path = "/" + id.toLatin1() + ".png";
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(colour);
        server.setReply(path, {200, encodedPicture(picture, "PNG"), behaviour});
        const QUrl url = server.url(QString::fromLatin1(path));
        // The four kinds share one URL, so the server sees the same path whichever size a view
        // picks.
        return Image(id, {{Image::Kind::original, url}, {Image::Kind::small, url}, {Image::Kind::medium, url}, {Image::Kind::large, url}},
                     std::move(palette));
    }

    ComponentModel model(const QString& title, const Image& image) const
    {
        return ComponentModel(title, std::nullopt, image, manager);
    }
};

} // namespace velora::test
