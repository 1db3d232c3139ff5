#pragma once

#include <QString>

class QWidget;

namespace velora {

// Posted on the default notification centre, with the view as sender, after a watched view
// moved or was resized.
inline const QString viewFrameDidChangeNotification = QStringLiteral("NSViewFrameDidChangeNotification");

// Starts posting the notification for `view`, for as long as it lives; watching twice posts once.
void postFrameChanges(QWidget& view);

} // namespace velora
