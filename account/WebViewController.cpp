#include "WebViewController.h"

#include "WebViewModelProtocol.h"
#include "kit/Application.h"
#include "kit/Localized.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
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
        QObject::connect(close, &QPushButton::clicked, this, [this, close] {
            viewModel_->close();
            // The window's controller turns the cancel command into a back step.
            auto* window = qobject_cast<kit::Window*>(close->window());
            kit::Application::shared().sendAction("cancel", window ? window->windowController() : nullptr, close);
        });
    }
    setView(view);
}

} // namespace velora
