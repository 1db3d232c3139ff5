#pragma once

#include "AbstractView.h"

#include <optional>

namespace velora {

namespace kit {
class ImageView;
class TextField;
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

    // Words under the picture that say why the screen is empty; none shows for an empty text.
    void setMessage(const QString& text);

    // The picture name of a mode: "<mode>_empty".
    static QString imageName(Mode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The words in a column no wider than reads well, as tall as they wrap.
    void fitMessage();

    QPointer<kit::ImageView> imageView_;
    QPointer<kit::TextField> message_;
    std::optional<Mode> mode_;
};

} // namespace velora
