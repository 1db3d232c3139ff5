/*
 * Builds an overlay of three centred lines and fills them from the streams of the intro view
 * model. loadView() makes the labels and viewDidLoad() binds them, so the view must exist before
 * any binding. The title follows the query, while the status picks the second line, shows or hides
 * the reason under it and arms the click that retries. The reason arrives on a stream of its own
 * and is kept until a failed status asks for it.
 */
#include "SearchIntroViewController.h"

#include "kit/Accessibility.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/Localized.h"
#include "kit/TextField.h"
#include "rx/qt/Binder.h"

#include <QVBoxLayout>

namespace velora {

namespace {

// Words set to stand alone: a capital first and a full stop after.
QString sentence(const QString& words)
{
    // The guard is needed because front() may not be called on an empty string. "no connection"
    // becomes "No connection."
    if (words.isEmpty())
        return {};
    return words.front().toUpper() + words.mid(1) + QLatin1Char('.');
}

} // namespace

SearchIntroViewController::SearchIntroViewController(SearchViewModel::IntroViewModel viewModel)
    : viewModel_(std::move(viewModel))
{
}

SearchIntroViewController::~SearchIntroViewController() = default;

QString SearchIntroViewController::description(SearchViewModel::SearchStatus status)
{
    switch (status) {
    case SearchViewModel::SearchStatus::loading:
        return kit::localized(QStringLiteral("Loading..."));
    case SearchViewModel::SearchStatus::notFound:
        return kit::localized(QStringLiteral("No Result Found. Try a different search."));
    case SearchViewModel::SearchStatus::failed:
        return kit::localized(QStringLiteral("Search failed. Try again."));
    case SearchViewModel::SearchStatus::success:
        break;
    }
    return {};
}

void SearchIntroViewController::loadView()
{
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    modifiableTitleLabel_ = kit::TextField::label({}, root);
    modifiableTitleLabel_->setObjectName(QStringLiteral("modifiableTitleLabel"));
    kit::setAccessibilityRole(*modifiableTitleLabel_, QAccessible::Heading);
    modifiableTitleLabel_->setTextColor(QColor(48, 49, 51));
    QFont font = modifiableTitleLabel_->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    modifiableTitleLabel_->setFont(font);
    descriptionTitleLabel_ = kit::TextField::label({}, root);
    descriptionTitleLabel_->setObjectName(QStringLiteral("descriptionTitleLabel"));
    descriptionTitleLabel_->setTextColor(QColor(0x8a, 0x8d, 0x91));
    failureLabel_ = kit::TextField::label({}, root);
    failureLabel_->setObjectName(QStringLiteral("failureLabel"));
    failureLabel_->setTextColor(QColor(0x8a, 0x8d, 0x91));
    failureLabel_->setWraps(true);
    failureLabel_->hide();
    auto* layout = new QVBoxLayout(root);
    layout->addStretch();
    layout->addWidget(modifiableTitleLabel_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(descriptionTitleLabel_, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(failureLabel_, 0, Qt::AlignHCenter);
    layout->addStretch();
    setView(root);
}

void SearchIntroViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    const QString format = kit::localized(QStringLiteral("Search: %@"));
    viewModel_.searchQuery
        .subscribe(rx::Binder<QString>(modifiableTitleLabel_.data(), [format](kit::TextField& label, const QString& query) {
            // replace() edits in place, so each query starts from a fresh copy of the format.
            // "cats" gives "Search: cats" where the format is untranslated, and a "%@" typed in
            // the query is not replaced again.
            QString title = format;
            label.setStringValue(title.replace(QStringLiteral("%@"), query));
        }))
        .disposed(disposeBag_);
    // "Try again" is a click on the failure's text.
    auto* tryAgain = new kit::ClickGestureRecognizer;
    // The same label carries the text of the other statuses too, so the recognizer is switched on
    // or off below with each status.
    tryAgain->attach(*descriptionTitleLabel_);
    tryAgain->clicks().subscribe(viewModel_.tryAgain).disposed(disposeBag_);
    // Given before the status it explains.
    auto failure = std::make_shared<QString>();
    // Subscribed ahead of the status and shared with its handler, so the reason is already stored
    // when `failed` arrives.
    viewModel_.failure.subscribe([failure](const QString& why) { *failure = why; }).disposed(disposeBag_);
    viewModel_.searchStatus
        .subscribe(rx::Binder<SearchViewModel::SearchStatus>(
            descriptionTitleLabel_.data(),
            [tryAgain, failure, why = failureLabel_](kit::TextField& label, SearchViewModel::SearchStatus status) {
                label.setStringValue(description(status));
                const bool failed = status == SearchViewModel::SearchStatus::failed;
                // The reason label is captured as a guarded pointer and checked here, as the
                // binder is given the status label alone.
                if (why) {
                    // Any other status clears the old reason. An empty reason is kept hidden, so
                    // the second line stands alone.
                    why->setStringValue(failed ? sentence(*failure) : QString());
                    why->setVisible(failed && !failure->isEmpty());
                }
                // A click counts only while failed; the pointing hand cursor marks the same state.
                tryAgain->setEnabled(failed);
                if (failed)
                    label.setCursor(Qt::PointingHandCursor);
                else
                    label.unsetCursor();
            }))
        .disposed(disposeBag_);
}

kit::TextField* SearchIntroViewController::modifiableTitleLabel() const
{
    return modifiableTitleLabel_;
}

kit::TextField* SearchIntroViewController::descriptionTitleLabel() const
{
    return descriptionTitleLabel_;
}

kit::TextField* SearchIntroViewController::failureLabel() const
{
    return failureLabel_;
}

} // namespace velora
