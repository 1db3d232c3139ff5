#pragma once

#include "support/ServedCatalogue.h"

namespace velora::test {

// A small catalogue served in-process on a free loopback port:
//   sections  sec-0 (carousel, order 1, empty), sec-1 (grid, order 2: cln-sea, cat-nature)
//   category  cat-nature: cln-sea, cln-woods
//   collections cln-sea: img-a, img-b;  cln-woods: img-b, img-c
//   images    img-a (tags sea, blue; pictures original and small), img-b (forest), img-c
//   account   token "reader-token"
class CatalogueFixture : public ServedCatalogue {
public:
    CatalogueFixture();
};

} // namespace velora::test
