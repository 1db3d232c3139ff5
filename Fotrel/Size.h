#pragma once

#include "FillMode.h"

#include <QSizeF>
#include <optional>

namespace velora {

// The size a request asks for: bounded by a size with a fill mode, or the picture as delivered.
class Size {
public:
    struct Bounded {
        QSizeF size;
        FillMode fillMode;
        bool operator==(const Bounded&) const = default;
    };

    static Size bounded(QSizeF size, FillMode fillMode) { return Size(Bounded{size, fillMode}); }
    static Size original() { return Size(std::nullopt); }

    // Nothing for the original size.
    const std::optional<Bounded>& asBounded() const { return bounded_; }
    bool isOriginal() const { return !bounded_; }

    bool operator==(const Size&) const = default;

private:
    explicit Size(std::optional<Bounded> bounded) : bounded_(bounded) {}

    std::optional<Bounded> bounded_;
};

} // namespace velora
