#pragma once

#include <QAbstractButton>
#include <functional>

namespace velora {

// A title of a row of tabs as the keyboard and screen readers meet it: a page tab, selected or
// not. Only the selected title is a Tab stop, ringed while it has the keyboard; Left and Right go
// to its neighbours, Home and End to the ends of the row, Space and Return choose it. A click
// never moves the keyboard to it.
class SegmentTitle : public QAbstractButton {
public:
    // Where an arrow key leads, in titles from this one (Home and End ask for the row's ends).
    using Move = std::function<void(SegmentTitle& from, int step)>;
    static constexpr int toFirst = -1000;
    static constexpr int toLast = 1000;

    explicit SegmentTitle(QWidget* parent);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setMove(Move move) { move_ = std::move(move); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool selected_ = false;
    Move move_;
};

} // namespace velora
