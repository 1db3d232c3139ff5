#pragma once

#include "kit/Workspace.h"

#include <QList>
#include <QUrl>

namespace velora::test {

// Keeps the links it is asked to open instead of starting a program; one that refuses plays a
// desktop with no program for them.
class FakeUrlOpener final : public kit::UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return !refuses;
    }
    QList<QUrl> opened;
    bool refuses = false;
};

} // namespace velora::test
