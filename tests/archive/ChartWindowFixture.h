#pragma once

#include "archive/ChannelList.h"
#include "archive/frmgrafick.h"

#include "UnloadWindow.h"

#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/WaitUntil.h"

#include "platform/System.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace chartwindowtest {

using kovar::Variant;

// The evaluation window on its own (no main window, no file): its channel metadata, scales and view as an archive of
// `channels` channels beginning in 2010 would have them, without the value arrays. The chart layer is replaced by
// hooks that record every call: `calls` lists them in order ("formulas", "draw"), `views` the view of every drawing.
class ChartWindowTest : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        frmgrafick::Charts charts;
        charts.buildFormulaDisplay = [this](frmgrafick& w) {
            calls.push_back("formulas");
            if (onFormulas)
                onFormulas(w);
        };
        charts.drawPeriodChart = [this](frmgrafick& w, const kovar::ChartView& view) {
            calls.push_back("draw");
            views.push_back(view);
            locksSeen += w.redrawLock;
            if (onDraw)
                onDraw(w, view);
        };
        frmgrafick::registerCharts(charts);
    }

    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        frmgrafick::registerCharts({});
        platform::setScreenSize({});
        ScriptedDialogsTest::TearDown();
    }

    // Channel k is named "Kanal k" in "kW", has the colour k * 1000, is shown when k is odd and drawn on the right axis
    // when k is a multiple of 3. Derived channel d has the colour 70000 + d, is shown when d is even and on the right
    // axis when d is 1.
    static void fillMetadata(kovar::OpenArchive& a, int channels)
    {
        for (std::vector<Variant>* v : {&a.channelNames, &a.channelUnits, &a.channelColours, &a.channelShown,
                                        &a.channelRightAxis})
            v->assign(std::size_t(channels + 1), Variant());
        for (int k = 0; k <= channels; ++k) {
            a.channelNames[k] = Variant::fromText(QStringLiteral("Kanal %1").arg(k));
            a.channelUnits[k] = Variant::fromText(QStringLiteral("kW"));
            a.channelColours[k] = Variant::fromLong(k * 1000);
            a.channelShown[k] = Variant::fromBoolean(k % 2 == 1);
            a.channelRightAxis[k] = Variant::fromBoolean(k % 3 == 0);
        }
        a.setDerivedMetadataDefaults();
        for (int d = 0; d < 5; ++d) {
            a.derivedColours[d] = Variant::fromLong(70000 + d);
            a.derivedShown[d] = Variant::fromBoolean(d % 2 == 0);
            a.derivedRightAxis[d] = Variant::fromBoolean(d == 1);
        }
        a.archiveStartYear = Variant::fromInteger(2010);
        a.yLeftMax = Variant::fromInteger(100);
        a.yLeftMin = Variant::fromInteger(-10);
        a.yLeftStep = Variant::fromInteger(10);
        a.yRightMax = Variant::fromInteger(30);
        a.yRightStep = Variant::fromInteger(3);
        a.viewPeriod = Variant::fromInteger(1);
    }

    // The window on a screen of the layout's width, filled as after an opening (the list on its first page, drawn
    // once), viewing 15 March 2014; the records of that first drawing are forgotten.
    frmgrafick& open(int channels, bool wide = false)
    {
        platform::setScreenSize({wide ? 1600 : 1300, 1000});
        frmgrafick& w = frmgrafick::load();
        w.Timer3.setEnabled(false);
        fillMetadata(w.archive, channels);
        w.channelCount = int16_t(channels);
        w.viewDay = 15;
        w.viewMonth = 3;
        w.viewYear = 2014;
        w.NormaliseViewDate();
        w.FillWindow();
        forget();
        return w;
    }

    void forget()
    {
        calls.clear();
        views.clear();
        locksSeen = 0;
    }

    int drawings() const { return int(std::count(calls.begin(), calls.end(), std::string("draw"))); }

    // The window shown and active, so that clicks move the focus between its controls as they do for the user.
    static void activate(frmgrafick& w)
    {
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // `text` typed into the field of `box` as the user types it: a click into the field, Ctrl+A, then the keys.
    static void typeInto(QComboBox* box, const QString& text)
    {
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box->lineEdit(), text);
    }

    std::vector<std::string> calls;
    std::vector<kovar::ChartView> views;
    int locksSeen = 0;
    std::function<void(frmgrafick&)> onFormulas;
    std::function<void(frmgrafick&, const kovar::ChartView&)> onDraw;
};

} // namespace chartwindowtest
