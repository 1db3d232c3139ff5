#pragma once

#include "CatalogueServer.h"

#include <QTemporaryDir>
#include <memory>

namespace velora::test {

// A small catalogue served in-process on a free loopback port:
//   sections  sec-0 (carousel, order 1, empty), sec-1 (grid, order 2: cln-sea, cat-nature)
//   category  cat-nature: cln-sea, cln-woods
//   collections cln-sea: img-a, img-b;  cln-woods: img-b, img-c
//   images    img-a (tags sea, blue; pictures original and small), img-b (forest), img-c
//   account   token "reader-token"
class CatalogueFixture {
public:
    static constexpr const char* kToken = "reader-token";

    CatalogueFixture();
    QUrl baseUrl() const { return server_->baseUrl(); }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<catalogue::CatalogueServer> server_;
};

} // namespace velora::test
