/*
 * Provides two catalogue services for the networking tests: a fixed catalogue served within the
 * test process, and the real service program run as a child. For the program, launch() starts the
 * process, serving() reads its output until it announces an address or ends, and the stopping
 * methods wait for it to finish. They share output_, which gathers what has been printed since the
 * last launch, and from which the address and sample account are read.
 */
#include "CatalogueFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <sys/resource.h>
#include <unistd.h>

namespace velora::test {

namespace {

// img-b belongs to both collections, sec-0 has no segments, and img-b and img-c have no slug,
// author or source, so shared, empty and absent entries are all present.
const char* const kCatalogue = R"({
  "images": [
    {"id": "img-a", "slug": "a", "tags": ["sea", "blue"], "palette": {"dominant": "#0000ff", "bottom": "#000080"},
     "author": {"name": "Ann", "page": "https://ann.test/"}, "source": "Ann's archive"},
    {"id": "img-b", "tags": ["forest"], "palette": {"dominant": "#00ff00", "bottom": "#008000"}},
    {"id": "img-c", "tags": [], "palette": {"dominant": "#ffffff", "bottom": "#000000"}}
  ],
  "collections": [
    {"id": "cln-sea", "title": "Sea Views", "slug": "sea-views", "subtitle": "Blue", "thumbnail": "img-a",
     "images": ["img-a", "img-b"]},
    {"id": "cln-woods", "title": "Woods", "images": ["img-b", "img-c"]}
  ],
  "categories": [{"id": "cat-nature", "title": "Nature", "collections": ["cln-sea", "cln-woods"]}],
  "sections": [
    {"id": "sec-0", "style": "carousel", "order": 1, "segments": []},
    {"id": "sec-1", "style": "grid", "title": "All", "order": 2,
     "segments": [{"type": "collection", "id": "cln-sea"}, {"type": "category", "id": "cat-nature"}]}
  ]
})";

} // namespace

CatalogueFixture::CatalogueFixture()
    : ServedCatalogue(kCatalogue, [](const QDir& dir) {
          // Only img-a gets picture files. The original is 64 by 40, and scaling it to width 16
          // keeps its proportions, giving 16 by 10.
          dir.mkpath(QStringLiteral("pictures/img-a"));
          QImage picture(64, 40, QImage::Format_RGB32);
          picture.fill(Qt::blue);
          picture.save(dir.filePath(QStringLiteral("pictures/img-a/original.jpg")), "JPEG");
          picture.scaledToWidth(16).save(dir.filePath(QStringLiteral("pictures/img-a/small.jpg")), "JPEG");
      })
{
}

ServiceProgram::ServiceProgram(quint16 port) : port_(port)
{
    // The account is read from what was printed up to the address line. If nothing matched, both
    // captures are empty.
    run(true);
    static const QRegularExpression sample(QStringLiteral("account page sign-in: name (\\S+), password (\\S+)"));
    const auto match = sample.match(output_);
    sampleName_ = match.captured(1);
    samplePassword_ = match.captured(2);
}

ServiceProgram::ServiceProgram(Unstarted) : port_(0) {}

ServiceProgram::~ServiceProgram()
{
    stop();
}

bool ServiceProgram::run(bool generate)
{
    launch(generate);
    return serving();
}

void ServiceProgram::launch(bool generate)
{
    // Cleared before each start, otherwise serving() would match the address line of an earlier
    // run.
    output_.clear();
    baseUrl_.clear();
    QStringList arguments{QStringLiteral("--root"), root(), QStringLiteral("--port"), QString::number(port_)};
    if (generate)
        arguments << QStringLiteral("--generate");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The modifier runs in the child before the program starts, so the limit binds the service and
    // not the tests. The value is copied at launch, so a later setFileSizeLimit() affects only
    // later starts.
    process_.setChildProcessModifier([limit = fileSizeLimit_] {
        if (limit == 0)
            return;
        const rlimit bytes{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &bytes);
    });
    process_.start(QStringLiteral(VELORA_CATALOGUE_SERVER), arguments);
}

bool ServiceProgram::serving()
{
    const QRegularExpression serving(QStringLiteral("serving .* at (http://127\\.0\\.0\\.1:\\d+/)"));
    // Output can arrive in pieces, so it is added up and the whole is searched each time. An early
    // exit ends the wait too, without using up the 60 seconds.
    waitUntil([&] {
        output_ += QString::fromUtf8(process_.readAll());
        return serving.match(output_).hasMatch() || process_.state() == QProcess::NotRunning;
    }, std::chrono::seconds(60));
    output_ += QString::fromUtf8(process_.readAll());
    if (const auto match = serving.match(output_); match.hasMatch())
        baseUrl_ = QUrl(match.captured(1));
    return !baseUrl_.isEmpty();
}

QString ServiceProgram::output()
{
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

bool ServiceProgram::start()
{
    return run(false);
}

bool ServiceProgram::endWith(int signal)
{
    // A process that is not running has id 0, and kill() with 0 would signal the test's own
    // process group, so this check must come first.
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process_.processId()), signal);
    return waitForEnd();
}

bool ServiceProgram::waitForEnd()
{
    // waitForFinished() returns false for a process that has already ended, hence the look at the
    // state before it.
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(20000);
    output_ += QString::fromUtf8(process_.readAll());
    return ended;
}

void ServiceProgram::stop(bool killed)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    if (killed)
        process_.kill();
    else
        process_.terminate();
    // A service that ignores the polite request for 10 seconds is killed. The last wait collects
    // it, so that it is no longer running when the folder is removed.
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished();
}

} // namespace velora::test
