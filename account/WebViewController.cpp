#include "WebViewController.h"

#include "WebViewModelProtocol.h"
#include "kit/Localized.h"
#include "screens/StandInView.h"

#include <QLayout>
#include <QPushButton>

namespace velora {

WebViewController::WebViewController(std::shared_ptr<WebViewModelProtocol> viewModel)
    : viewModel_(std::move(viewModel))
{
}

WebViewController::~WebViewController() = default;

void WebViewController::loadView()
{
    auto* view = makeStandInView(viewModel_->title());
    if (viewModel_->isClosable()) {
        auto* close = new QPushButton(kit::localized(QStringLiteral("Close")), view);
        close->setObjectName(QStringLiteral("close"));
        view->layout()->addWidget(close);
        view->layout()->setAlignment(close, Qt::AlignHCenter);
        QObject::connect(close, &QPushButton::clicked, this, [model = viewModel_] { model->close(); });
    }
    setView(view);
}

} // namespace velora
