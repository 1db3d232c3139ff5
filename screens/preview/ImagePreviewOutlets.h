/*
 * Gathers the widgets, layout numbers and event subjects of the preview screen in one struct, so
 * that controller methods spread over several source files work on the same state through d_.
 * loadView fills in the views, setupAppearance and setupBindings configure and connect them, and
 * the screen-button and slide code later swaps some of them. The QPointer members do not own their
 * widgets and turn null once a widget is destroyed.
 */
#pragma once

// The preview screen's views and its state shared by the files of its controller.

#include "Compendo/RollPopupViewModel.h"
#include "ImagePreviewViewController.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/LayoutConstraint.h"
#include "rx/PublishSubject.h"

#include <QColor>
#include <QPointer>

#include <optional>
#include <vector>

namespace velora {

class ActivityIndicator;
class ComponentImageView;
class ColoredView;
class FlatButton;
class ImageMetaInfoViewController;
class ImagePreviewView;
class ReactiveSwipeView;
class RollPopupViewController;
class StatusButton;
class TooltipButton;
namespace kit {
class StackView;
class TextField;
} // namespace kit

namespace preview {
inline const QColor ink(0x29, 0x2e, 0x33);
inline const QColor accent(0x00, 0x76, 0xff);
} // namespace preview

struct ImagePreviewViewController::Outlets {
    std::shared_ptr<RollPopupViewModel> popupViewModel;
    std::shared_ptr<RollPopupViewController> popupViewController;
    std::shared_ptr<ImageMetaInfoViewController> metaInfoViewController;
    QPointer<ImagePreviewView> background;
    QPointer<QWidget> imageContainer;
    QPointer<ActivityIndicator> activityIndicator;
    QPointer<ReactiveSwipeView> swipeView;
    QPointer<QWidget> leftTrackedView;
    QPointer<QWidget> rightTrackedView;
    QPointer<QWidget> middleTrackedView;
    QPointer<QWidget> leftButtonContainer;
    QPointer<QWidget> rightButtonContainer;
    QPointer<FlatButton> leftNavigationButton;
    QPointer<FlatButton> rightNavigationButton;
    QPointer<ColoredView> metaInfoContainer;
    QPointer<ColoredView> metaInfoButtonContainer;
    QPointer<ColoredView> controlBar;
    QPointer<kit::StackView> actionStackView;
    QPointer<kit::TextField> actionTextLabel;
    QPointer<TooltipButton> setDesktopButton;
    QPointer<StatusButton> addButton;
    QPointer<TooltipButton> favoriteButton;
    QPointer<TooltipButton> metaInfoButton;
    QPointer<TooltipButton> shareButton;
    // Distance of the pictures from the top edge; setupAppearance makes it 0 in fullscreen and
    // keeps 37 otherwise.
    kit::LayoutConstraint imageContainerOffsetConstraint{37};
    // This width and the height below count only while the constraint is active, which means the
    // panel is collapsed.
    kit::LayoutConstraint metaInfoWidthConstraint{40};
    kit::LayoutConstraint metaInfoHeightConstraint{0};
    kit::LayoutConstraint metaInfoViewOffsetConstraint{20};
    // Owned by the background it watches.
    QPointer<kit::ClickGestureRecognizer> clickGestureRecognizer;
    // Once loadView has run: left, middle and right picture, with index 1 on show. The pointers
    // are raw, so a view being deleted must leave the vector too.
    std::vector<ComponentImageView*> imageViews;
    // Raw pointers to buttons owned by their holders in the stack; removeScreenButtons clears them
    // together.
    QList<FlatButton*> screenButtons;
    rx::PublishSubject<rx::Unit> singleClickSubject;
    rx::PublishSubject<QString> setDesktopEventSubject;
    std::optional<rx::Observable<rx::Unit>> setButtonTap;
};

} // namespace velora
