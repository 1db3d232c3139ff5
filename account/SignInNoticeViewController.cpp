/*
 * Builds the sign-in banner and binds it to its view model. The model's streams drive the labels,
 * the accessible texts and the visibility; OK and cancelOperation only push into the model's
 * dismiss input and leave the hiding to the model. Meanwhile focus changes record which widget had
 * the keyboard before it entered the banner, and eventFilter uses that record to give the keyboard
 * back on hiding. loadView has to come before viewDidLoad, which binds to the widgets it creates.
 */
#include "SignInNoticeViewController.h"

#include "SignInNoticeViewModel.h"

#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"
#include "rx/qt/Binder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {

const QColor noticeColor(0x29, 0x2e, 0x33);
constexpr int textWidth = 420;

} // namespace

SignInNoticeViewController::SignInNoticeViewController(std::shared_ptr<SignInNoticeViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

SignInNoticeViewController::~SignInNoticeViewController() = default;

void SignInNoticeViewController::loadView()
{
    auto* notice = new ColoredView;
    notice->setObjectName(QStringLiteral("signInNotice"));
    notice->setBackgroundColor(noticeColor);
    notice->setCornerRadius(8);
    // Shown only once the model says so.
    notice->hide();
    kit::makeAlert(*notice);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(16);
    // The banner takes its size from its content wherever it is pinned.
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel(notice);
    auto* title = title_.data();
    title->setObjectName(QStringLiteral("signInNoticeTitle"));
    // Plain text shows a string from the model literally, even if it looks like markup.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    texts->addWidget(title);
    text_ = new QLabel(notice);
    auto* text = text_.data();
    text->setObjectName(QStringLiteral("signInNoticeText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // With the width fixed and wrapping on, a longer reason makes the banner taller, never wider.
    text->setFixedWidth(textWidth);
    text->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(text);
    row->addLayout(texts);

    dismissButton_ = new FlatButton(notice);
    dismissButton_->setObjectName(QStringLiteral("dismissSignInNotice"));
    dismissButton_->setTitle(kit::localized(QStringLiteral("OK")));
    dismissButton_->setBackgroundColor(Qt::white);
    dismissButton_->setHighlightedBackgroundColor(QColor(0xe9, 0xec, 0xef));
    dismissButton_->setTitleColor(noticeColor);
    dismissButton_->setHighlightedTitleColor(noticeColor);
    dismissButton_->setCornerRadius(6);
    dismissButton_->setFixedSize(64, 28);
    row->addWidget(dismissButton_, 0, Qt::AlignVCenter);
    setView(notice);
}

void SignInNoticeViewController::viewDidLoad()
{
    viewModel_->title()
        .drive(rx::Binder<QString>(title_.data(), [](QLabel& label, const QString& title) {
            label.setText(title);
            // The label was created with the notice as its parent, so this names the whole banner
            // for a screen reader; the reason becomes its description in the same way.
            label.parentWidget()->setAccessibleName(title);
        }))
        .disposed(bag_);
    viewModel_->reason()
        .drive(rx::Binder<QString>(text_.data(), [](QLabel& label, const QString& reason) {
            label.setText(reason);
            label.parentWidget()->setAccessibleDescription(reason);
        }))
        .disposed(bag_);
    viewModel_->isNoticeHidden()
        .drive(rx::Binder<bool>(view(), [](QWidget& notice, bool hidden) {
            notice.setHidden(hidden);
            // Over whatever page came in since it was laid out.
            if (!hidden)
                notice.raise();
        }))
        .disposed(bag_);
    QObject::connect(dismissButton_, &QAbstractButton::clicked, this, [input = viewModel_->dismiss()] { input.onNext({}); });
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Records only a move from outside to inside: going from a page's field to OK stores the
        // field, while moves within the notice leave the record alone. If nothing had the focus
        // before, the record becomes null and eventFilter falls back on the first tab stop.
        if (now && view()->isAncestorOf(now) && !(old && view()->isAncestorOf(old)))
            keyboardBefore_ = old;
    });
}

bool SignInNoticeViewController::cancelOperation()
{
    // The loaded test comes first because a cancel may arrive before the banner has been built.
    if (!isViewLoaded() || !view()->isVisible())
        return false;
    viewModel_->dismiss().onNext({});
    return true;
}

bool SignInNoticeViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding OK would move the keyboard on along the tab order; it goes back instead.
    if (watched == view() && event->type() == QEvent::Hide) {
        QWidget* focused = QApplication::focusWidget();
        // A keyboard that is already elsewhere is left where it is.
        if (focused && view()->isAncestorOf(focused)) {
            // The recorded widget may have been deleted, which empties the QPointer, or since been
            // hidden, disabled or moved to another window; in those cases it is no fit place for
            // the keyboard.
            if (keyboardBefore_ && keyboardBefore_->isVisible() && keyboardBefore_->isEnabled()
                && keyboardBefore_->window() == view()->window())
                keyboardBefore_->setFocus(Qt::OtherFocusReason);
            else
                // Not left on nothing a reader can name: on the first control of the window.
                kit::firstTabStop(*view()->window()).setFocus(Qt::OtherFocusReason);
        }
    }
    // The event is passed on whether or not the focus was moved, so the base class still sees the
    // hide.
    return kit::ViewController::eventFilter(watched, event);
}

} // namespace velora
