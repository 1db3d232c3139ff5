#pragma once

#include <QPointer>
#include <QWidget>

namespace velora {

namespace kit {
class TextField;
}

// The head of the category list and of the section screen: a large title.
class CategoryListCollectionViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit CategoryListCollectionViewHeader(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<kit::TextField> title_;
};

} // namespace velora
