#pragma once

#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class ImagePreviewViewModel;

// Stand-in: shows the image id; the picture, its tags and the neighbours are missing.
class ImagePreviewViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit ImagePreviewViewController(std::shared_ptr<ImagePreviewViewModel> viewModel);
    ~ImagePreviewViewController() override;

    const std::shared_ptr<ImagePreviewViewModel>& viewModel() const { return viewModel_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<ImagePreviewViewModel> viewModel_;
    rx::DisposeBag bag_;
};

} // namespace velora
