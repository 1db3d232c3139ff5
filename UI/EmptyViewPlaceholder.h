#pragma once

#include "AbstractView.h"

#include <optional>

namespace velora {

namespace kit {
class ImageView;
}

// The picture an empty or unavailable screen shows, over the whole of it; the mode chooses it.
class EmptyViewPlaceholder : public AbstractView {
    Q_OBJECT
public:
    enum class Mode { explore, collection, category, roll, profile, library };

    explicit EmptyViewPlaceholder(QWidget* parent = nullptr);

    const std::optional<Mode>& mode() const { return mode_; }
    // Shows the mode's picture; a picture missing from the resources stops the program.
    void setMode(std::optional<Mode> mode);

    // The picture name of a mode: "<mode>_empty".
    static QString imageName(Mode mode);

private:
    QPointer<kit::ImageView> imageView_;
    std::optional<Mode> mode_;
};

} // namespace velora
