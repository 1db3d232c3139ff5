/*
 * Checks that preferX11Platform sets QT_QPA_PLATFORM to xcb when it is unset or empty and leaves a
 * platform already named there alone.
 */
#include "Shell/DisplayPlatform.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <optional>

namespace velora {
namespace {

TEST(DisplayPlatform, X11UnlessTheUserChoseAPlatform)
{
    struct Case {
        std::optional<QByteArray> set;
        QByteArray chosen;
    };
    const Case cases[] = {
        {std::nullopt, "xcb"},
        {QByteArray(""), "xcb"},
        {QByteArray("wayland"), "wayland"},
        {QByteArray("offscreen"), "offscreen"},
    };
    // The variable belongs to the whole process, so its state is put back at the end for later
    // tests, with unset kept apart from empty.
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? std::optional(qgetenv("QT_QPA_PLATFORM")) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.value_or("(unset)").constData());
        if (c.set)
            qputenv("QT_QPA_PLATFORM", *c.set);
        else
            qunsetenv("QT_QPA_PLATFORM");
        preferX11Platform();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen);
    }
    if (saved)
        qputenv("QT_QPA_PLATFORM", *saved);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace
} // namespace velora
