#pragma once

#include "Compendo/ComponentModel.h"
#include "kit/CollectionViewElement.h"
#include "rx/DisposeBag.h"
#include "rx/qt/Binder.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace velora {

// The title over a content section of the Roll screen.
class AbstractRollCollectionViewContentHeader : public QWidget, public kit::CollectionViewElement {
    Q_OBJECT
public:
    explicit AbstractRollCollectionViewContentHeader(QWidget* parent = nullptr);
    ~AbstractRollCollectionViewContentHeader() override;

    QLabel* titleLabel() const { return titleLabel_; }
    rx::Binder<ComponentModel> componentModel();
    // The bag of the bindings of the header's current use, fresh on every call and on reuse.
    rx::DisposeBag& renewUseBag();

    void prepareForReuse() override;

protected:
    virtual void setup();
    const std::optional<ComponentModel>& model() const { return model_; }

private:
    QLabel* titleLabel_ = nullptr;
    std::optional<ComponentModel> model_;
    rx::DisposeBag useBag_;
};

} // namespace velora
