#pragma once

#include "Rivulo/MouseEvent.h"
#include "kit/Event.h"
#include "rx/Observable.h"

class QWidget;

namespace velora {

// Whether the view keeps a tracking area over its bounds; false until written. Each write of
// either flag re-makes the area and announces at once whether the pointer is inside (an entered
// call) or outside (an exited call); switching tracking off removes the area silently.
bool isTracked(const QWidget& view);
void setTracked(QWidget& view, bool tracked);
// Whether an entered event counts even when another view lies on top of this one.
bool ignoreTopViews(const QWidget& view);
void setIgnoreTopViews(QWidget& view, bool ignore);

// Re-makes the view's tracking area when it is tracked. Runs by itself after the view is
// resized, moved or re-parented.
void updateTrackingAreas(QWidget& view);

// The pointer callbacks of a view as streams, shared by all subscribers; they complete when the
// view goes. Entered counts only when the view is the top view under the pointer (unless it
// ignores top views); exited and moved reach the view and its ancestors unfiltered, and moved
// only reaches views with mouse tracking switched on.
rx::Observable<kit::Event> mouseEntered(QWidget& view);
rx::Observable<kit::Event> mouseExited(QWidget& view);
rx::Observable<kit::Event> mouseMoved(QWidget& view);
// Exited as out, entered as in, moved as move, merged in that order.
rx::Observable<MouseEvent> mouseEvent(QWidget& view);

} // namespace velora
