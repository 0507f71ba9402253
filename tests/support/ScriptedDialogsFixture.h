#pragma once

#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace kovartest {

// Scripted dialogs that fail the running test on any dialog the script did not expect.
inline std::unique_ptr<platform::ScriptedDialogs> makeScriptedDialogs()
{
    auto dialogs = std::make_unique<platform::ScriptedDialogs>();
    dialogs->onFailure = [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
    return dialogs;
}

// Real dialogs in place of a script while it lives; the script comes back at its end.
class RealDialogs {
public:
    explicit RealDialogs(platform::Dialogs& script) : script_(script) { platform::Dialogs::install(nullptr); }
    ~RealDialogs() { platform::Dialogs::install(&script_); }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    platform::Dialogs& script_;
};

// A test fixture with scripted dialogs installed; an expected dialog that never came fails the test at its end.
class ScriptedDialogsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(dialogs->pending(), 0) << "expected dialogs that were never shown";
    }

    std::unique_ptr<platform::ScriptedDialogs> dialogs = makeScriptedDialogs();
};

} // namespace kovartest
