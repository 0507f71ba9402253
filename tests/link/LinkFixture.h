#pragma once

#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "shared/ModuleState.h"
#include "support/ScriptedDialogsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovartest {

// A link with its LOG file in a temporary folder and scripted dialogs; the module state starts fresh.
class LinkTest : public ScriptedDialogsTest {
protected:
    LinkTest() { kovar::moduleState() = {}; }
    ~LinkTest() override
    {
        kovar::moduleState() = {};
        platform::Clock::reset();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the LOG file `name` through the file dialog.
    void openLog(const QString& name = QStringLiteral("test.log"))
    {
        dialogs->expectFile(QString::fromUtf8("LOG-Datei öffnen"), path(name));
        link.log.mnuOpenLog_Click();
        ASSERT_TRUE(link.log.isOpen());
    }

    QByteArray fileBytes(const QString& name = QStringLiteral("test.log")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Posts the chunks and lets the dispatcher handle them.
    void receive(const QList<QByteArray>& chunks, kovar::Transport transport = kovar::Transport::Serial)
    {
        for (const QByteArray& c : chunks)
            link.dispatcher.post(c, transport);
        link.dispatcher.drain();
    }

    QTemporaryDir dir;
    kovar::ControllerLink link;
};

inline QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray b;
    for (int c : codes)
        b.append(char(c));
    return b;
}

} // namespace kovartest
