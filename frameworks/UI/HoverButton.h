/*
 * A painted text widget that offers its clicks as an rx stream and keeps its hover and press flags
 * between mouse events.
 */
#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QWidget>

namespace velora {

// A link: plain text in the link colour, underlined while the pointer is over it.
class HoverButton : public QWidget {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);
    ~HoverButton() override;

    const QString& text() const { return text_; }
    // The text also becomes the accessibility label and changes sizeHint().
    void setText(const QString& text);

    // Completes when the button is destroyed.
    rx::Observable<rx::Unit> click() const { return clicks_.asObservable(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    bool hovered_ = false;
    // Set by each press according to its button, and cleared by the release that may count as a
    // click.
    bool pressed_ = false;
    rx::PublishSubject<rx::Unit> clicks_;
};

} // namespace velora
