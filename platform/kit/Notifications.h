#pragma once

#include <QString>

class QObject;

namespace velora::kit {

// Names of the window and application notifications on the foundation's notification centre.
// The sender is the window, or the Application, as a QObject pointer: filter with
// static_cast<QObject*>(window), since another base's address would not match.
namespace notification {
inline const QString windowWillClose = QStringLiteral("NSWindowWillCloseNotification");
inline const QString windowDidBecomeKey = QStringLiteral("NSWindowDidBecomeKeyNotification");
inline const QString windowDidResignKey = QStringLiteral("NSWindowDidResignKeyNotification");
inline const QString windowDidResize = QStringLiteral("NSWindowDidResizeNotification");
inline const QString windowDidExitFullScreen = QStringLiteral("NSWindowDidExitFullScreenNotification");
inline const QString applicationDidFinishLaunching = QStringLiteral("NSApplicationDidFinishLaunchingNotification");
inline const QString applicationWillTerminate = QStringLiteral("NSApplicationWillTerminateNotification");
inline const QString applicationDidBecomeActive = QStringLiteral("NSApplicationDidBecomeActiveNotification");
inline const QString applicationDidResignActive = QStringLiteral("NSApplicationDidResignActiveNotification");
inline const QString applicationDidChangeScreenParameters =
    QStringLiteral("NSApplicationDidChangeScreenParametersNotification");
} // namespace notification

// Posts on the default notification centre, synchronously on the calling thread.
void postNotification(const QString& name, QObject* sender);

} // namespace velora::kit
