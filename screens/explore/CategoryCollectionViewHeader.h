#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/qt/Binder.h"

#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>
#include <QWidget>

namespace velora {

namespace kit {
class TextField;
}

// The head of a category screen: the category's title over a second line, both in the
// picture's colour.
class CategoryCollectionViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit CategoryCollectionViewHeader(QWidget* parent = nullptr);

    kit::TextField* titleLabel() const { return titleLabel_; }
    kit::TextField* subtitleLabel() const { return subtitleLabel_; }
    rx::Binder<ComponentModel> componentModel();

private:
    QPointer<kit::TextField> titleLabel_;
    QPointer<kit::TextField> subtitleLabel_;
};

} // namespace velora
