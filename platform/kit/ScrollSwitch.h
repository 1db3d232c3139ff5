#pragma once

class QAbstractScrollArea;

namespace velora::kit {

// Whether the user's wheel may scroll the view: true until written. Stored on the view itself so
// any scroll area, ours or Qt's, carries it.
bool isScrollEnabled(const QAbstractScrollArea& view);
void storeScrollEnabled(QAbstractScrollArea& view, bool enabled);

} // namespace velora::kit
