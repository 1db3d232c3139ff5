#pragma once

class QAbstractScrollArea;

namespace velora {

// Whether the user's wheel scrolls the view; true until written. A wheel event over a view that
// does not scroll is dropped: it reaches no enclosing view either. Code still scrolls it.
bool scrollEnabled(const QAbstractScrollArea& view);
// Also re-makes the view's tracking area.
void setScrollEnabled(QAbstractScrollArea& view, bool enabled);

} // namespace velora
