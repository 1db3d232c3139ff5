#pragma once

#include <QObject>

namespace velora::kit {

// A constant of a view's layout that can change at run time, where the platform would use a
// layout constraint: the view that owns it places its subviews from `constant()` and lays
// them out again on `changed`.
class LayoutConstraint : public QObject {
    Q_OBJECT
public:
    explicit LayoutConstraint(double constant = 0, QObject* parent = nullptr);

    double constant() const { return constant_; }
    void setConstant(double constant);
    // An inactive constraint takes no part in the layout.
    bool isActive() const { return active_; }
    void setActive(bool active);

signals:
    void changed();

private:
    double constant_;
    bool active_ = true;
};

} // namespace velora::kit
