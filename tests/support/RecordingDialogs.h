#pragma once

#include "platform/Dialogs.h"

#include <QList>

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

} // namespace kovartest
