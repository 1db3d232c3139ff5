#pragma once

#include "rx/AnyObserver.h"

#include <QPointer>
#include <QWidget>

namespace velora {

class ComponentModel;
class ImageButton;
class SolidRoundedButton;
namespace kit {
class TextField;
}

// The Favorites header: the title, the play button and the Edit/Done button.
class LibraryViewHeader : public QWidget {
    Q_OBJECT
public:
    static const QColor accentColor;
    static const QColor titleColor;

    explicit LibraryViewHeader(QWidget* parent = nullptr);

    kit::TextField* titleLabel() const;
    ImageButton* playButton() const;
    SolidRoundedButton* actionButton() const;

    // Shows the title; subtitle and image are not used.
    rx::AnyObserver<ComponentModel> componentModel();

private:
    QPointer<kit::TextField> titleLabel_;
    QPointer<ImageButton> playButton_;
    QPointer<SolidRoundedButton> actionButton_;
};

} // namespace velora
