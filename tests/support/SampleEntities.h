#pragma once

#include "Catalogue.h"
#include "Model/Category.h"
#include "Model/Collection.h"

#include <QImage>
#include <QTemporaryDir>
#include <memory>

namespace velora {
class Fotrel;
}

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
    // A manager that answers every request for a picture of the sample at once, processed as the
    // request asks (resized, masked). It lives no longer than the sample.
    std::shared_ptr<const Fotrel> fotrel() const;

private:
    QTemporaryDir dir_;
    catalogue::Catalogue catalogue_;
};

} // namespace velora::test
