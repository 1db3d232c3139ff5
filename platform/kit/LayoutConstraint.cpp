/*
 * Stores a layout constant and an active flag, and emits changed after a setter has stored a
 * different value, so listeners read the new state.
 */
#include "LayoutConstraint.h"

namespace velora::kit {

LayoutConstraint::LayoutConstraint(double constant, QObject* parent) : QObject(parent), constant_(constant)
{
}

void LayoutConstraint::setConstant(double constant)
{
    if (constant == constant_)
        return;
    constant_ = constant;
    emit changed();
}

void LayoutConstraint::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    emit changed();
}

} // namespace velora::kit
