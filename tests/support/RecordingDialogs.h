#pragma once

#include "platform/Dialogs.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>

namespace kovartest {

// Scripted dialogs that also keep the request of every file dialog.
class RecordingDialogs : public platform::ScriptedDialogs {
public:
    std::optional<QString> fileDialog(const platform::FileDialogRequest& request) override
    {
        fileRequests.append(request);
        return ScriptedDialogs::fileDialog(request);
    }
    QList<platform::FileDialogRequest> fileRequests;
};

// Puts recording dialogs in the place of a test's scripted ones; any dialog the script did not expect fails the test.
inline RecordingDialogs* installRecordingDialogs(std::unique_ptr<platform::ScriptedDialogs>& dialogs)
{
    auto recording = std::make_unique<RecordingDialogs>();
    recording->onFailure = [](const QString& message) { ADD_FAILURE() << message.toStdString(); };
    RecordingDialogs* installed = recording.get();
    dialogs = std::move(recording);
    return installed;
}

} // namespace kovartest
