#include "rx/qt/MainScheduler.h"
#include "screens/roll/RollCollectionViewHeader.h"

#include <QApplication>
#include <thread>

// The Roll header still bound while the application ends, and the player's queue reporting one
// more state then, as it does when the program quits. Exits 0 when that state went by quietly.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* app = new QApplication(argc, argv);
    velora::rx::installMainSchedulers();
    // Kept, as the program's container keeps its screens past the application.
    auto* header = new velora::RollCollectionViewHeader;
    const auto playing = header->isQueuePlayingIn();
    playing.onNext(true);
    QCoreApplication::processEvents();
    delete app;
    std::thread queue([&] { playing.onNext(false); });
    queue.join();
    return 0;
}
