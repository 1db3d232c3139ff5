#pragma once

#include "Catalogue.h"
#include "Model/Category.h"
#include "Model/Collection.h"

#include <QImage>
#include <QTemporaryDir>

namespace velora::test {

// The sample catalogue a first run writes, read as the catalogue service hands it out: the
// entities and pictures a new user is shown.
class SampleEntities {
public:
    SampleEntities();

    Category category(const QString& id) const;
    Collection collection(const QString& id) const;
    // The full-size picture of an image.
    QImage picture(const Image& image) const;

private:
    QTemporaryDir dir_;
    catalogue::Catalogue catalogue_;
};

} // namespace velora::test
