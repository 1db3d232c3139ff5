#pragma once

#include <QStringList>

namespace velora::test {

// A run of this test program killed as a CI timeout kills it (kill -9), while `test` runs and
// every process named in `running` runs below it: none of what it started is left running 20 s
// later. Fails the calling test otherwise, naming what is left (and ends that).
void expectKilledRunLeavesNothing(const char* test, const QStringList& running);

} // namespace velora::test
