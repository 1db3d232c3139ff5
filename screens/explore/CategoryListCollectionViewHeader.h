#pragma once

#include <QWidget>

namespace velora {

// The head of the category list and of the section screen: a large title.
class CategoryListCollectionViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit CategoryListCollectionViewHeader(QWidget* parent = nullptr);
};

} // namespace velora
