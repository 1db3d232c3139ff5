/*
 * Makes a copy of a program for another user in the constructor, which ends with either program_
 * or problem_ set. The libraries come from ldd; a forked child that became the user tests which of
 * them it can read, and those it cannot are copied beside the program. The same test on the
 * finished copy decides the outcome, and environment() then points the loader at the folder.
 */
#include "ProgramCopy.h"

#include "ChildProcess.h"
#include "ForeignListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velora::test {

namespace {

// Which of `paths` `user` may open for reading, one flag a path, as a child that became that user
// finds. Empty when no child could tell.
std::vector<char> readableBy(uid_t user, const QStringList& paths)
{
    // Encoded and sized before the fork: the child must not allocate, as another thread may have
    // held the allocator's lock at that moment.
    std::vector<QByteArray> encoded;
    for (const QString& path : paths)
        encoded.push_back(QFile::encodeName(path));
    std::vector<char> readable(encoded.size(), 0);
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return {};
    // Asked before the fork: in the child, getpid() would give the child's own id.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // System calls only: the child of a threaded process.
        const bool became = becomeForeignUser(user);
        endWithParent(parent);
        for (std::size_t i = 0; i < encoded.size(); ++i)
            readable[i] = became && ::access(encoded[i].constData(), R_OK) == 0 ? 1 : 0;
        (void)!::write(result[1], readable.data(), readable.size());
        ::_exit(became ? 0 : 1);
    }
    ::close(result[1]);
    // The child writes one byte a path. With the parent's write end closed, a child that dies
    // early ends the read instead of blocking it.
    std::size_t got = 0;
    for (ssize_t more = 1; child > 0 && got < readable.size() && more > 0; got += std::size_t(std::max<ssize_t>(more, 0)))
        more = ::read(result[0], readable.data() + got, readable.size() - got);
    ::close(result[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return child > 0 && got == readable.size() && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? readable
                                                                                                 : std::vector<char>();
}

// The libraries the dynamic loader finds for `program`, by path.
QStringList librariesOf(const QString& program)
{
    ChildProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(60000) || ldd.exitCode() != 0)
        return {};
    // Takes /lib/libm.so.6 out of "libm.so.6 => /lib/libm.so.6 (0x7f...)". Lines with no path
    // after the arrow, "not found" among them, do not match.
    static const QRegularExpression found(QStringLiteral("=> (/\\S+) \\(0x"));
    QStringList libraries;
    for (auto match = found.globalMatch(QString::fromLocal8Bit(ldd.readAllStandardOutput())); match.hasNext();)
        libraries << match.next().captured(1);
    return libraries;
}

} // namespace

ProgramCopy::ProgramCopy(const QString& program, uid_t user)
{
    const QStringList libraries = librariesOf(program);
    if (libraries.isEmpty()) {
        problem_ = "ldd could not list what " + program.toStdString() + " loads";
        return;
    }
    const std::vector<char> readable = readableBy(user, libraries);
    if (readable.empty()) {
        problem_ = "no child could become user " + std::to_string(user);
        return;
    }
    const QDir folder(folder_.path());
    const QString copy = folder.filePath(QFileInfo(program).fileName());
    bool copied = folder_.isValid() && QFile::copy(program, copy);
    // readable[i] speaks of libraries[i]. QFile::copy does not overwrite, so two libraries of one
    // file name end in the problem below.
    for (qsizetype i = 0; copied && i < libraries.size(); ++i)
        if (!readable[std::size_t(i)])
            copied = QFile::copy(libraries[i], folder.filePath(QFileInfo(libraries[i]).fileName()));
    if (!copied) {
        problem_ = "could not copy " + program.toStdString() + " and its libraries into " + folder_.path().toStdString();
        return;
    }
    ::chmod(QFile::encodeName(folder_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    // The modes set above open the folder and the copy, but a folder higher up may still bar the
    // user; access() on the whole path finds that out.
    const std::vector<char> reached = readableBy(user, {copy});
    if (reached.empty() || !reached.front()) {
        problem_ = "user " + std::to_string(user) + " cannot reach " + folder_.path().toStdString() +
                   ": the temporary folder lies where only its owner may pass (set TMPDIR elsewhere)";
        return;
    }
    program_ = copy;
}

QProcessEnvironment ProgramCopy::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any value the variable had; libraries left out of the folder are found by the
    // loader's usual search.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder_.path());
    return environment;
}

} // namespace velora::test
