#pragma once

#include "FakeTerminal.h"

#include "support/DdeNamespace.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "engine/Controls.h"
#include "engine/frmsceno.h"
#include "siteA/SiteA.h"

#include "platform/Clock.h"
#include "platform/System.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace kovartest {

// The site A window as the program builds it, on a fixed screen, with an exit hook that only counts, and a fake
// terminal to link it to.
class SiteAWindowTest : public ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        platform::setScreenSize(QSize(1024, 768));
        frmsceno::setExitHook([this](int code) { exits.append(code); });
    }
    void TearDown() override
    {
        window.reset();
        frmsceno::setExitHook({});
        platform::setScreenSize({});
        platform::Clock::reset();
        ScriptedDialogsTest::TearDown();
    }

    frmsceno& open(const vis::SiteConfig& site = vis::siteAConfig())
    {
        window = std::make_unique<frmsceno>(site);
        return *window;
    }
    // The window and the fake terminal linked both ways.
    frmsceno& openLinked(const vis::SiteConfig& site = vis::siteAConfig())
    {
        EXPECT_TRUE(terminal.serve());
        frmsceno& w = open(site);
        terminal.follow();
        EXPECT_TRUE(waitUntil([&] { return terminal.followed() && terminal.txttovis.linkCount() == 1; }));
        return w;
    }
    // Hands the window a block as the link does; every block gets a number of its own, so that each is a change.
    void parse(const QByteArray& records)
    {
        window->setTxttovis(records + "VISEND" + QByteArray::number(++blocks));
    }

    template <typename T = QLabel>
    T* control(const QString& name) const
    {
        T* found = window->findChild<T*>(name);
        EXPECT_TRUE(found) << "no control " << name.toStdString();
        return found;
    }
    QString text(const QString& name) const
    {
        const QLabel* label = control(name);
        return label ? label->text() : QString();
    }
    vis::SiteAForm& siteA() const { return *vis::siteAForm(*window); }

    ScopedDdeNamespace ns;
    ScopedTimeScale scale{0.02};
    FakeTerminal terminal;
    QList<int> exits;
    int blocks = 0;
    std::unique_ptr<frmsceno> window;
};

} // namespace kovartest
