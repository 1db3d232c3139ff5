#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <sys/types.h>

namespace velora::test {

// A copy of a built program that another user can run: the program and those of the libraries it
// loads that the user cannot read where they lie, in a folder of their own that the user can
// reach. A build under a home of mode 0700 (root's, a container's) or in a folder made by mktemp
// is out of every other user's reach. Only root can check what another user reaches.
class ProgramCopy {
public:
    ProgramCopy(const QString& program, uid_t user);
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The copy, runnable by the user; empty when none could be made, `problem()` then says why.
    QString program() const { return program_; }
    std::string problem() const { return problem_; }
    // The environment to run the copy in: its libraries are looked for beside it first.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir folder_;
    QString program_;
    std::string problem_;
};

} // namespace velora::test
