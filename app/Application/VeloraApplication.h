#pragma once

#include "rx/BehaviorRelay.h"
#include "rx/PublishSubject.h"

#include <QObject>

namespace velora {

// The program's application object: it turns the quit and launch actions into two streams that
// the services observe. Neither action ends or starts anything by itself. A sender is the object
// that sent the action; null is an absent sender, which observers accept like any other. It also
// carries whether a tray host shows the program's item, which decides what closing the main
// window and quitting do. Main thread only.
class VeloraApplication : public QObject {
    Q_OBJECT
public:
    using Sender = QObject*;

    VeloraApplication();
    ~VeloraApplication() override;

    // The process-wide application object, made on first use.
    static VeloraApplication& instance();

    rx::PublishSubject<Sender> terminationSubject;
    rx::PublishSubject<Sender> launchingSubject;
    // Kept by the tray item's owner; until it first says, the item counts as shown.
    rx::BehaviorRelay<bool> trayShown{true};

public slots:
    void userTerminate(QObject* sender);
    void launch(QObject* sender);
};

} // namespace velora
