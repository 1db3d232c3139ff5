#pragma once

#include "Compendo/ComponentModel.h"
#include "kit/CollectionViewElement.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/qt/Binder.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;

namespace velora {

class FlatButton;

// The Roll screen's header: title, time to the next pictures (only while playing), the Roll's
// total time, and the play or pause, next and settings buttons. Where the header is too narrow
// for the two times side by side, they stack.
class RollCollectionViewHeader : public QWidget, public kit::CollectionViewElement {
    Q_OBJECT
public:
    explicit RollCollectionViewHeader(QWidget* parent = nullptr);
    ~RollCollectionViewHeader() override;

    QLabel* titleLabel() const { return titleLabel_; }
    FlatButton* nextButton() const { return nextButton_; }
    FlatButton* actionButton() const { return actionButton_; }
    FlatButton* settingsButton() const { return settingsButton_; }
    QLabel* totalTimeLabel() const { return totalTimeLabel_; }
    QLabel* remainingTimeLabel() const { return remainingTimeLabel_; }
    QWidget* remainingTimeContainer() const { return remainingTimeContainer_; }
    QWidget* settingsButtonContainer() const { return settingsButtonContainer_; }

    rx::Binder<ComponentModel> componentModel();
    rx::AnyObserver<bool> isQueuePlayingIn() const { return queueSubject_.asObserver(); }
    rx::Observable<bool> isQueuePlayingOut() const { return queueSubject_.asObservable(); }
    // True: the panel is closed and the button flat; false: filled.
    rx::Binder<bool> settingsButtonAppearance();
    // The settings button container's frame after any window's resize, and after each move of
    // the button as the texts before it change width, so the open panel stays under it.
    rx::Observable<QRectF> settingsButtonResizedFrame() const { return resizedSubject_.asObservable(); }
    QRectF settingsButtonFrame() const;

    // The bag of the bindings of the header's current use: a fresh one on every call and on
    // reuse, so the bindings of an earlier use end.
    rx::DisposeBag& renewUseBag();

    void prepareForReuse() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup();
    void stackTimesWhenNarrow();
    void setupBindings();

    QLabel* titleLabel_ = nullptr;
    FlatButton* nextButton_ = nullptr;
    FlatButton* actionButton_ = nullptr;
    FlatButton* settingsButton_ = nullptr;
    QLabel* totalTimeLabel_ = nullptr;
    QLabel* remainingTimeLabel_ = nullptr;
    QWidget* times_ = nullptr;
    QBoxLayout* timesRow_ = nullptr;
    int timesInRow_ = 0;
    int timesStacked_ = 0;
    QPointer<QWidget> remainingTimeContainer_;
    QPointer<QWidget> settingsButtonContainer_;
    std::optional<ComponentModel> model_;
    rx::PublishSubject<QRectF> resizedSubject_;
    rx::PublishSubject<bool> queueSubject_;
    rx::DisposeBag useBag_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
