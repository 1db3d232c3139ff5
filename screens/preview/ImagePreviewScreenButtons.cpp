// The set-desktop button of one screen, or the numbered buttons of several.

#include "ImagePreviewOutlets.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "UI/TooltipButton.h"
#include "Rivulo/MouseTracking.h"
#include "kit/EdgePins.h"
#include "kit/Font.h"
#include "kit/Localized.h"
#include "kit/StackView.h"
#include "kit/TextField.h"
#include "rx/Rx.h"

namespace velora {

namespace {

// Builds a button that is just a number until highlighted, when the accent fill and white title
// appear. It has no parent yet, so the caller must give it one.
FlatButton* screenButton(const QString& title)
{
    auto* button = new FlatButton(QRect(0, 0, 32, 26));
    button->setObjectName(QStringLiteral("screenButton"));
    button->setTitle(title);
    button->setBackgroundColor(Qt::transparent);
    button->setHighlightedBackgroundColor(preview::accent);
    button->setImageColor(Qt::transparent);
    button->setHighlightedImageColor(Qt::transparent);
    button->setTitleColor(preview::ink);
    button->setHighlightedTitleColor(Qt::white);
    button->setFont(kit::systemFont(15, kit::FontWeight::Medium));
    setTracked(*button, true);
    button->setCornerRadius(0);
    return button;
}

// The ink color at a tenth of its opacity gives a pale tile; the button inside stays transparent
// so that the tile shows through.
ColoredView* containerView()
{
    auto* holder = new ColoredView;
    holder->setObjectName(QStringLiteral("screenButtonHolder"));
    holder->setCornerRadius(6);
    QColor fill = preview::ink;
    fill.setAlphaF(0.1f);
    holder->setBackgroundColor(fill);
    return holder;
}

} // namespace

// Empties the stack down to its two fixed views, the label and the set-desktop button, which are
// only shown or hidden.
void ImagePreviewViewController::removeScreenButtons()
{
    const QList<QWidget*> arranged = d_->actionStackView->arrangedSubviews();
    // Starts at 2 because loadView adds the two fixed views first. The loop walks its own copy of
    // the list, so removing from the stack does not shift the indexes.
    for (qsizetype i = 2; i < arranged.size(); ++i) {
        d_->actionStackView->removeArrangedSubview(arranged[i]);
        arranged[i]->hide();
        // Deletion waits for the event loop, hence the hide just before it. The numbered button
        // goes with its holder.
        arranged[i]->deleteLater();
    }
    d_->screenButtons.clear();
}

void ImagePreviewViewController::showSingleScreen(const desktop::Screen& screen)
{
    auto& o = *d_;
    if (!o.actionStackView)
        return;
    o.actionStackView->setEdgeInsets(QMargins(5, 0, 0, 0));
    o.actionTextLabel->hide();
    o.setDesktopButton->show();
    // A new bag ends the subscriptions of the previous arrangement; without this a second call
    // would make one tap send two events.
    setDesktopDisposeBag_ = rx::DisposeBag();
    // The shared tap stream is made once and reused, however often the screen list changes.
    if (!o.setButtonTap)
        o.setButtonTap = o.setDesktopButton->tap().share();
    o.setButtonTap->map([number = screen.displayNumber()](const rx::Unit&) { return number; })
        .subscribe(o.setDesktopEventSubject.asObserver())
        .disposed(setDesktopDisposeBag_);
    removeScreenButtons();
    // A view hidden before the stack is on screen does not tell the stack.
    o.actionStackView->setNeedsLayout();
    o.actionStackView->updateGeometry();
}

// Rebuilds the numbered buttons from scratch on each call, so screens that came, went or changed
// order need no comparison with the old list.
void ImagePreviewViewController::showScreens(const QList<desktop::Screen>& screens)
{
    auto& o = *d_;
    if (!o.actionStackView)
        return;
    o.actionStackView->setEdgeInsets(QMargins(20, 0, 0, 0));
    o.actionTextLabel->show();
    o.setDesktopButton->hide();
    removeScreenButtons();
    setDesktopDisposeBag_ = rx::DisposeBag();
    for (qsizetype n = 0; n < screens.size(); ++n) {
        ColoredView* holder = containerView();
        // The title counts from 1 in list order, while the event carries the screen's own
        // displayNumber(). With two screens the titles are 1 and 2, whatever their display numbers
        // are.
        FlatButton* button = screenButton(QString::number(n + 1));
        button->setAccessibleName(kit::localized(QStringLiteral("Screen %1")).arg(n + 1));
        o.screenButtons.append(button);
        button->setParent(holder);
        kit::EdgePins::pin(*button);
        holder->setFixedSize(32, 26);
        button->tap()
            .map([number = screens[n].displayNumber()](const rx::Unit&) { return number; })
            .subscribe(o.setDesktopEventSubject.asObserver())
            .disposed(setDesktopDisposeBag_);
        o.actionStackView->addArrangedSubview(holder);
    }
    o.actionStackView->setNeedsLayout();
    o.actionStackView->updateGeometry();
}

} // namespace velora
