#pragma once

#include "support/DdeNamespace.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"

#include "engine/Controls.h"
#include "engine/frmsceno.h"
#include "siteA/SiteA.h"

#include "platform/Clock.h"
#include "platform/System.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace kovartest {

// The site A window as the program builds it, on a fixed screen, with an exit hook that only counts.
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

    frmsceno& open()
    {
        window = std::make_unique<frmsceno>(vis::siteAConfig());
        return *window;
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
    QList<int> exits;
    int blocks = 0;
    std::unique_ptr<frmsceno> window;
};

} // namespace kovartest
