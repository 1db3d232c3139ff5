#include "CatalogueServer.h"
#include "Networking/VeloraConst.h"
#include "SampleCatalogue.h"
#include "StopSignals.h"
#include "foundation/Console.h"
#include "foundation/Error.h"
#include "rx/qt/MainScheduler.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <csignal>

using namespace velora;

int main(int argc, char** argv)
{
    // A stop at any moment of a start ends it as one while serving does.
    catalogue::StopSignals::catchFromNow();
    // A write past a file-size limit then fails as one to a full disk does, and the service runs on.
    std::signal(SIGXFSZ, SIG_IGN);
    // Pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this is constructed, so the variable must be set by now.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velora-catalogue-server"));
    rx::installMainSchedulers();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a Velora catalogue directory on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("The catalogue directory."),
                                  QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port; 0 picks a free one."),
                                  QStringLiteral("port"), QString::number(VeloraConst::defaultBaseUrl().port()));
    const QCommandLineOption generate(QStringLiteral("generate"),
                                      QStringLiteral("Write a sample catalogue into the directory first."));
    const QCommandLineOption analyticsLog(QStringLiteral("analytics-log"),
                                          QStringLiteral("Append each analytics event received to the file."),
                                          QStringLiteral("file"));
    parser.addOptions({root, port, generate, analyticsLog});
    // For --help or an unknown option this prints a message and ends the process itself.
    parser.process(app);

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // The upper bound keeps the later cast to quint16 from wrapping: 65536 would become 0 and ask
    // for a free port.
    if (!parser.isSet(root) || !portOk || portNumber > 65535) {
        console(QStringLiteral("usage: velora-catalogue-server --root DIR [--port N] [--generate] [--analytics-log FILE]"));
        return 2;
    }

    const auto stoppedBeforeServing = [] {
        console(QStringLiteral("stopping before serving: nothing is left half made"));
        return 0;
    };
    try {
        if (parser.isSet(generate)) {
            QString password;
            const QString token =
                catalogue::generateSampleCatalogue(parser.value(root), &password, &catalogue::StopSignals::wereAsked);
            // An empty token means generation gave way to a stop, so there are no credentials to
            // print.
            if (token.isEmpty())
                return stoppedBeforeServing();
            console(QStringLiteral("sample catalogue written; account token: %1").arg(token));
            console(QStringLiteral("account page sign-in: name %1, password %2").arg(catalogue::sampleAccountName, password));
        }
        if (catalogue::StopSignals::wereAsked())
            return stoppedBeforeServing();
        catalogue::CatalogueServer server(catalogue::Catalogue::load(parser.value(root)));
        if (catalogue::StopSignals::wereAsked())
            return stoppedBeforeServing();
        if (parser.isSet(analyticsLog))
            server.setAnalyticsLog(parser.value(analyticsLog));
        if (server.listen(quint16(portNumber)) == 0) {
            console(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(portNumber));
            return 1;
        }
        // Declared after the server its callback refers to, so it is destroyed first. The event
        // loop ends only when stop() calls back, which lets requests under way finish.
        const catalogue::StopSignals stopSignals([&] {
            console(QStringLiteral("stopping: no new connections; what is under way is answered or closed"));
            server.stop([] { QCoreApplication::exit(0); });
        });
        // The address comes from the server because with --port 0 the number given is not the one
        // bound.
        console(QStringLiteral("serving %1 at %2").arg(parser.value(root), server.baseUrl().toString()));
        return app.exec();
    } catch (const Error& error) {
        console(error.message());
        // An error that arrives once a stop was asked for still counts as a stop, so the exit code
        // is 0.
        return catalogue::StopSignals::wereAsked() ? stoppedBeforeServing() : 1;
    }
}
