#include "SearchViewController.h"

#include "SearchViewModel.h"
#include "kit/Localized.h"
#include "rx/qt/Binder.h"
#include "screens/StandInView.h"

#include <QLabel>

namespace velora {

SearchViewController::SearchViewController(std::shared_ptr<SearchViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

SearchViewController::~SearchViewController() = default;

void SearchViewController::loadView()
{
    QLabel* label = nullptr;
    setView(makeStandInView({}, &label));
    viewModel_->searchQueryValue()
        .subscribe(rx::Binder<QString>(label, [](QLabel& title, const QString& query) {
            title.setText(kit::localized(QStringLiteral("Search")) + QStringLiteral(": ") + query);
        }))
        .disposed(bag_);
}

} // namespace velora
