#pragma once

#include "UI/SegmentTitle.h"
#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "kit/ViewAlpha.h"
#include "rx/BehaviorSubject.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Rx.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velora {

// One title of a segmented control and the value it stands for.
template<class Value>
struct Segment {
    QString name;
    QColor color;
    Value value;
};

// The titles' look. AppKit points are logical pixels, so 15 points is a pixel size of 15.
struct SidebarItemViewConstants {
    static const QFont& font()
    {
        static const QFont bold = [] {
            QFont font;
            font.setPixelSize(15);
            font.setBold(true);
            return font;
        }();
        return bold;
    }
    static constexpr double border = 2.0;
    static constexpr double padding = 4.0;
};

// A borderless title button: no bezel, no hover, no pressed look.
template<class Value>
class SegmentButton final : public SegmentTitle {
public:
    SegmentButton(Segment<Value> segment, QWidget* parent) : SegmentTitle(parent), segment_(std::move(segment))
    {
        setText(segment_.name);
    }

    const Segment<Value>& segment() const { return segment_; }
    const QColor& contentColor() const { return contentColor_; }
    void setContentColor(const QColor& color)
    {
        contentColor_ = color;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(SidebarItemViewConstants::font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(segment_.name))),
                     int(std::ceil(metrics.height() + SidebarItemViewConstants::padding)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override
    {
        SegmentTitle::changeEvent(event);
        if (event->type() == QEvent::EnabledChange)
            kit::setAlphaValue(*this, isEnabled() ? 1.0 : 0.5);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(SidebarItemViewConstants::font());
        painter.setPen(contentColor_);
        // The title fills the button but the 4 pixels below it.
        const QRectF title(0, 0, width(), height() - 2 * SidebarItemViewConstants::border);
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, segment_.name);
    }

private:
    Segment<Value> segment_;
    QColor contentColor_ = Qt::transparent;
};

// A row of titles that reports clicks and underlines the value it is given. A click never
// selects: the owner feeds the selection back through selectedValue. The keyboard asks as a click
// does: an arrow on a title for its neighbour, `step` for the tab beside the selected one.
template<class Value>
class SegmentedControl final : public QWidget {
public:
    explicit SegmentedControl(std::vector<Segment<Value>> segments = {}, QWidget* parent = nullptr) : QWidget(parent)
    {
        commonInit();
        setSegments(std::move(segments));
    }

    const std::vector<Segment<Value>>& segments() const { return segments_; }
    void setSegments(std::vector<Segment<Value>> segments)
    {
        segments_ = std::move(segments);
        updateSegments();
    }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled)
    {
        enabled_ = enabled;
        for (auto* button : buttons_)
            button->setEnabled(enabled);
        kit::setAlphaValue(*highlight_, enabled ? 1.0 : 0.5);
    }

    // The value of each click on an enabled title, also of the selected one.
    rx::Observable<Value> output() const { return outputSubject_.asObservable(); }
    // Asks for the tab `step` titles from the selected one, around the row's ends.
    void step(int step)
    {
        if (!enabled_ || buttons_.empty())
            return;
        const int count = int(buttons_.size());
        const int from = selectedIndex().value_or(0);
        outputSubject_.onNext(buttons_[std::size_t(((from + step) % count + count) % count)]->segment().value);
    }
    // Asks for the tab at `index`, if there is one.
    void choose(std::size_t index)
    {
        if (enabled_ && index < buttons_.size())
            outputSubject_.onNext(buttons_[index]->segment().value);
    }
    rx::AnyObserver<Value> selectedValue() const { return selectedValueSink_.asObserver(); }

    QWidget* stackView() const { return stackView_; }
    QWidget* highlightLayer() const { return highlight_; }
    const std::vector<SegmentButton<Value>*>& buttons() const { return buttons_; }
    // How many times the selection laid the control out.
    int selectionLayouts() const { return selectionLayouts_; }

    QSize sizeHint() const override { return stackView_->sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        layout(false);
    }

private:
    void commonInit()
    {
        stackView_ = new QWidget(this);
        stackView_->setObjectName(QStringLiteral("stackView"));
        stackLayout_ = new QHBoxLayout(stackView_);
        stackLayout_->setContentsMargins(0, 0, 0, 0);
        stackLayout_->setSpacing(30);
        highlight_ = new QWidget(this);
        highlight_->setObjectName(QStringLiteral("underline"));
        highlight_->setAutoFillBackground(true);
        selectedValueSink_.asObservable()
            .subscribe([selected = selectedValue_](const Value& value) { selected.onNext(value); })
            .disposed(disposeBag_);
        QPointer<SegmentedControl> self(this);
        selectedValue_.asObservable()
            .distinctUntilChanged()
            .subscribe([self](const std::optional<Value>&) {
                if (self) {
                    ++self->selectionLayouts_;
                    self->layout(true);
                }
            })
            .disposed(disposeBag_);
    }

    void updateSegments()
    {
        selectedValue_.onNext(segments_.empty() ? std::nullopt : std::optional<Value>(segments_.front().value));
        for (auto* button : buttons_)
            delete button;
        buttons_.clear();
        for (const auto& segment : segments_) {
            auto* button = new SegmentButton<Value>(segment, stackView_);
            button->setEnabled(enabled_);
            QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { segmentSelected(button); });
            button->setMove([this](SegmentTitle& from, int step) { moveFrom(from, step); });
            stackLayout_->addWidget(button);
            buttons_.push_back(button);
        }
        updateGeometry();
        layout(false);
    }

    void segmentSelected(QObject* sender)
    {
        if (auto* button = dynamic_cast<SegmentButton<Value>*>(sender))
            outputSubject_.onNext(button->segment().value);
    }

    std::optional<int> selectedIndex() const
    {
        const auto selected = selectedValue_.value();
        std::optional<int> found;
        for (std::size_t index = 0; selected && index < buttons_.size(); ++index)
            if (buttons_[index]->segment().value == *selected)
                found = int(index);
        return found;
    }

    // An arrow asks for the neighbour's tab, as a click would. The keyboard follows the selection
    // the owner feeds back, so a request it turns down leaves the keyboard on the tab shown.
    void moveFrom(SegmentTitle& from, int step)
    {
        const auto at = std::find(buttons_.begin(), buttons_.end(), &from);
        if (at == buttons_.end())
            return;
        const int last = int(buttons_.size()) - 1;
        const int to = std::clamp(int(at - buttons_.begin()) + step, 0, last);
        auto* button = buttons_[std::size_t(to)];
        if (button != &from)
            button->click();
    }

    void layout(bool animated)
    {
        const QSize stackSize = stackView_->sizeHint();
        stackView_->setGeometry(QRect(QPoint((width() - stackSize.width()) / 2, (height() - stackSize.height()) / 2), stackSize));
        stackLayout_->activate();
        const auto selected = selectedValue_.value();
        bool underlined = false;
        const auto selectedAt = selectedIndex();
        for (std::size_t index = 0; index < buttons_.size(); ++index) {
            auto* button = buttons_[index];
            button->setSelected(selectedAt && int(index) == *selectedAt);
            const auto& segment = button->segment();
            if (selected && segment.value == *selected) {
                // Along the buttons' bottom edge, wherever the row sits in a taller control.
                const QRect title = button->geometry().translated(stackView_->pos());
                const QRect frame(title.left(), title.bottom() - 1, title.width(), 2);
                moveUnderline(frame, animated && !highlight_->isHidden());
                QPalette palette = highlight_->palette();
                palette.setColor(QPalette::Window, segment.color);
                highlight_->setPalette(palette);
                button->setContentColor(segment.color);
                underlined = true;
            } else {
                button->setContentColor(QColor(0, 0, 0, int(0.6 * 255)));
            }
        }
        highlight_->setHidden(!underlined);
        highlight_->raise();
        // The keyboard on the row stays on the selected title.
        if (selectedAt && std::any_of(buttons_.begin(), buttons_.end(), [](const QWidget* button) { return button->hasFocus(); }))
            buttons_[std::size_t(*selectedAt)]->setFocus(Qt::OtherFocusReason);
    }

    void moveUnderline(const QRect& frame, bool animated)
    {
        const QString key = QStringLiteral("underline");
        if (!animated || highlight_->geometry() == frame) {
            animation::remove(*highlight_, key);
            highlight_->setGeometry(frame);
            return;
        }
        auto move = std::make_shared<animation::BasicAnimation>(QString::fromLatin1(animation::properties::viewFrame));
        move->setToValue(QRectF(frame));
        move->setDuration(animation::Seconds(0.25));
        animation::add(*highlight_, key, move);
    }

    std::vector<Segment<Value>> segments_;
    bool enabled_ = true;
    QWidget* stackView_ = nullptr;
    QHBoxLayout* stackLayout_ = nullptr;
    QWidget* highlight_ = nullptr;
    std::vector<SegmentButton<Value>*> buttons_;
    int selectionLayouts_ = 0;
    rx::PublishSubject<Value> outputSubject_;
    rx::BehaviorSubject<std::optional<Value>> selectedValue_{std::nullopt};
    rx::PublishSubject<Value> selectedValueSink_;
    // Last: the subscriptions end before the members they use.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
