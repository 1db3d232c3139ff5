#pragma once

#include "Model/RotateMode.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace velora {

namespace kit {
class Button;
class Slider;
} // namespace kit

class RollViewModelSettings;

// The Roll's settings panel: how often pictures change, how they spread over the screens, and
// whether they go to every workspace. It shows what the settings hold and keeps nothing itself.
class RollViewControllerSettings final : public kit::ViewController {
    Q_OBJECT
public:
    explicit RollViewControllerSettings(std::shared_ptr<RollViewModelSettings> viewModel);
    ~RollViewControllerSettings() override;

    kit::Slider* slider() const { return slider_; }
    // The interval the slider rests on, by name.
    QLabel* intervalLabel() const { return intervalLabel_; }
    kit::Button* sameRadioButton() const { return sameRadioButton_; }
    kit::Button* oneAtTimeRadioButton() const { return oneAtTimeRadioButton_; }
    kit::Button* fewAtTimeRadioButton() const { return fewAtTimeRadioButton_; }
    kit::Button* supportAllDesktopsCheckbox() const { return supportAllDesktopsCheckbox_; }

    // The radio buttons' action: tag 0 same, 1 few at a time, 2 one at a time; others do nothing.
    void selectRotateMode(int tag);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void setupBindings();
    void set(const RotateMode& mode);

    std::shared_ptr<RollViewModelSettings> viewModel_;
    kit::Slider* slider_ = nullptr;
    QLabel* intervalLabel_ = nullptr;
    kit::Button* sameRadioButton_ = nullptr;
    kit::Button* oneAtTimeRadioButton_ = nullptr;
    kit::Button* fewAtTimeRadioButton_ = nullptr;
    kit::Button* supportAllDesktopsCheckbox_ = nullptr;
    rx::PublishSubject<RotateMode> rotateModeSubject_;
    rx::PublishSubject<RotateMode> radioButtonRotateModeSubject_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
