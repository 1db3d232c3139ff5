#include "ImagePreviewViewController.h"

#include "ImagePreviewViewModel.h"
#include "rx/qt/Binder.h"
#include "screens/StandInView.h"

#include <QLabel>

namespace velora {

ImagePreviewViewController::ImagePreviewViewController(std::shared_ptr<ImagePreviewViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

ImagePreviewViewController::~ImagePreviewViewController() = default;

void ImagePreviewViewController::loadView()
{
    QLabel* label = nullptr;
    setView(makeStandInView({}, &label));
    viewModel_->imgIdValue()
        .subscribe(rx::Binder<QString>(label, [clnId = viewModel_->clnId()](QLabel& title, const QString& id) {
            title.setText(QStringLiteral("Image %1 in %2").arg(id, clnId));
        }))
        .disposed(bag_);
}

} // namespace velora
