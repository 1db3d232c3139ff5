#pragma once

#include "SearchViewModel.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <QPointer>

namespace velora {

namespace kit {
class TextField;
}

// Laid over the search results while a search loads, found nothing or failed: the query and
// what happened.
class SearchIntroViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit SearchIntroViewController(SearchViewModel::IntroViewModel viewModel);
    ~SearchIntroViewController() override;

    kit::TextField* modifiableTitleLabel() const;
    kit::TextField* descriptionTitleLabel() const;
    // Why a failed search failed, under its "Try again"; hidden otherwise.
    kit::TextField* failureLabel() const;

    // The overlay's text for a status; none on success.
    static QString description(SearchViewModel::SearchStatus status);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<kit::TextField> modifiableTitleLabel_;
    QPointer<kit::TextField> descriptionTitleLabel_;
    QPointer<kit::TextField> failureLabel_;
    SearchViewModel::IntroViewModel viewModel_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
