#pragma once

#include "support/ChildProcess.h"
#include "support/ServedCatalogue.h"

#include <QProcess>
#include <QTemporaryDir>

namespace velora::test {

// A small catalogue served in-process on a free loopback port:
//   sections  sec-0 (carousel, order 1, empty), sec-1 (grid, order 2: cln-sea, cat-nature)
//   category  cat-nature: cln-sea, cln-woods
//   collections cln-sea: img-a, img-b;  cln-woods: img-b, img-c
//   images    img-a (tags sea, blue; pictures original and small), img-b (forest), img-c
//   account   token "reader-token"
class CatalogueFixture : public ServedCatalogue {
public:
    CatalogueFixture();
};

// The catalogue service program itself, serving a generated catalogue on a free loopback port of
// its own process until this is destroyed. baseUrl() is empty when it did not start.
class ServiceProgram {
public:
    explicit ServiceProgram(quint16 port = 0);
    // Made with nothing started yet, and no catalogue folder.
    struct Unstarted {};
    explicit ServiceProgram(Unstarted);
    ~ServiceProgram();
    ServiceProgram(const ServiceProgram&) = delete;
    ServiceProgram& operator=(const ServiceProgram&) = delete;

    QUrl baseUrl() const { return baseUrl_; }
    // The catalogue folder it serves.
    QString root() const { return dir_.filePath(QStringLiteral("catalogue")); }
    // What it printed so far.
    QString output();
    // The generated sample account's name and password.
    QString sampleName() const { return sampleName_; }
    QString samplePassword() const { return samplePassword_; }

    // Ends it: asked to (SIGTERM), or killed at once (SIGKILL) where `killed`.
    void stop(bool killed = false);
    // Sends it `signal` and waits, at most 20 s, for it to end; whether it ended.
    bool endWith(int signal);
    // Waits, at most 20 s, for it to end; whether it ended.
    bool waitForEnd();
    // The file-size limit of its later starts, in bytes; 0 for none.
    void setFileSizeLimit(quint64 bytes) { fileSizeLimit_ = bytes; }
    // Starts it again over the folder as it stands; false when it did not serve, output() then
    // holds what it said and exitCode() how it ended.
    bool start();
    // Starts it over the folder as it stands, asking for the sample where `generate`, and waits
    // for nothing.
    void launch(bool generate);
    // Waits, at most 60 s, for it to serve or end; whether it serves.
    bool serving();
    qint64 pid() const { return process_.processId(); }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }

private:
    bool run(bool generate);

    quint16 port_;
    QTemporaryDir dir_;
    ChildProcess process_;
    QString output_;
    QUrl baseUrl_;
    QString sampleName_;
    QString samplePassword_;
    quint64 fileSizeLimit_ = 0;
};

} // namespace velora::test
