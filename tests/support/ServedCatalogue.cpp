/*
 * Writes a catalogue and an accounts document into a temporary folder and serves that folder
 * in-process; restarting loads the folder anew, so changes made to its files meanwhile are picked
 * up.
 */
#include "ServedCatalogue.h"

#include "foundation/Error.h"

#include <QFile>

namespace velora::test {

namespace {
void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw Error(QStringLiteral("cannot write ") + path);
}
} // namespace

ServedCatalogue::ServedCatalogue(const QByteArray& catalogue, const std::function<void(const QDir&)>& prepare)
{
    const QDir dir(dir_.path());
    write(dir.filePath(QStringLiteral("catalogue.json")), catalogue);
    write(dir.filePath(QStringLiteral("accounts.json")), QByteArray(R"({"accounts": [{"token": ")") + kToken + "\"}]}");
    if (prepare)
        prepare(dir);
    server_ = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(dir_.path()));
    // Port 0 asks for any free port.
    if (server_->listen(0) == 0)
        throw Error("the catalogue server could not listen");
    // Kept apart from the server, so that restart() still knows the port after stop().
    baseUrl_ = server_->baseUrl();
}

void ServedCatalogue::restart()
{
    // The assignment destroys a server still running, before listen() asks for the same port.
    server_ = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(dir_.path()));
    if (server_->listen(quint16(baseUrl_.port())) == 0)
        throw Error("the catalogue server could not listen again");
}

} // namespace velora::test
