#pragma once

#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "support/FakeSecretStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velora::test {

// Preferences over a defaults file in a temporary folder, with a keyring in memory.
class SettingsFixture : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("defaults.json"); }
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A new process's view: the store read back from its file, the same secret store.
    void restart()
    {
        defaults.reset();
        store = std::make_shared<DefaultsStore>(path());
        defaults = UserDefaults::create(store, secrets);
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(path());
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::create(store, secrets);
};

} // namespace velora::test
