#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/PictureLoading.h"
#include "UI/ImageView.h"
#include "rx/Disposable.h"
#include "rx/qt/Binder.h"

namespace velora {

// Shows the picture of each model sent to it, loaded through the model's manager in aspect fill
// of the view's size; a new model ends the load of the previous one.
class ComponentImageView : public ImageView {
    Q_OBJECT
public:
    explicit ComponentImageView(QWidget* parent = nullptr);
    ~ComponentImageView() override;

    rx::Binder<ComponentModel> componentModel();
    // The model on show; none before the first.
    const std::optional<ComponentModel>& model() const { return model_; }

protected:
    // The picture is cut to the view's shape: a view of another size loads it again.
    void resizeEvent(QResizeEvent* event) override;

private:
    void load(WhileLoading whileLoading);

    std::optional<ComponentModel> model_;
    rx::Disposable picture_;
    QSize loadedSize_;
};

} // namespace velora
