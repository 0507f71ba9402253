#pragma once

#include "FakeTerminal.h"

#include "support/DdeNamespace.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "engine/Controls.h"
#include "engine/frmsceno.h"

#include "platform/Clock.h"
#include "platform/System.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>
#include <vector>

namespace kovartest {

// How a display field looks: a value on light grey, a set point on light blue in a smaller font, a limit on light red.
enum class Look { Value, SetPoint, Limit };

// A site's window as the program builds it, on a fixed screen, with an exit hook that only counts, and a fake terminal
// to link it to.
class VisWindowTest : public ScriptedDialogsTest {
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

    frmsceno& open(const vis::SiteConfig& site)
    {
        window = std::make_unique<frmsceno>(site);
        return *window;
    }
    // The window and the fake terminal linked both ways.
    frmsceno& openLinked(const vis::SiteConfig& site)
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
    // A display field as the plant's documentation gives it, on the picture `area`.
    struct ExpectedField {
        const char* array;
        int index;
        const char* tooltip;
        const char* placeholder;
        const QWidget* area;
        Look look = Look::Value;
        bool visible = true;
    };
    // Every field with its placeholder, tooltip, area and look, and no other member of any control array.
    void expectFields(const std::vector<ExpectedField>& fields) const
    {
        QHash<QString, QSet<int>> expectedMembers;
        double valueSize = 0;
        for (const ExpectedField& f : fields) {
            const QString name = QStringLiteral("%1_%2").arg(QLatin1String(f.array)).arg(f.index);
            SCOPED_TRACE(name.toStdString());
            expectedMembers[QLatin1String(f.array)].insert(f.index);
            const QLabel* label = control(name);
            ASSERT_TRUE(label);
            EXPECT_EQ(window->controlArrays.value(QLatin1String(f.array)).value(f.index), label);
            EXPECT_EQ(label->text(), QString::fromUtf8(f.placeholder));
            EXPECT_EQ(label->toolTip(), QString::fromUtf8(f.tooltip));
            EXPECT_EQ(label->parentWidget(), f.area);
            const QColor expected = f.look == Look::Value    ? QColor(224, 224, 224)
                                  : f.look == Look::SetPoint ? QColor(192, 224, 255)
                                                             : QColor(255, 192, 192);
            EXPECT_EQ(label->palette().color(QPalette::Window), expected);
            EXPECT_TRUE(label->autoFillBackground());
            EXPECT_EQ(label->isVisibleTo(label->parentWidget()), f.visible);
            if (f.look == Look::Value)
                valueSize = label->font().pointSizeF();
        }
        // Set points in a smaller font than values.
        for (const ExpectedField& f : fields)
            if (f.look == Look::SetPoint) {
                EXPECT_LT(window->controlArrays.value(QLatin1String(f.array)).value(f.index)->font().pointSizeF(), valueSize);
            }
        for (auto it = window->controlArrays.cbegin(); it != window->controlArrays.cend(); ++it) {
            const QList<int> present = it.value().keys();
            EXPECT_EQ(QSet<int>(present.begin(), present.end()), expectedMembers.value(it.key()))
                << it.key().toStdString();
        }
        EXPECT_EQ(window->controlArrays.size(), expectedMembers.size());
    }
    // Each control lies inside `bounds` and none covers another.
    static void expectApart(const QList<QWidget*>& controls, const QRect& bounds)
    {
        for (int i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(bounds.contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " and " << controls[j]->objectName().toStdString();
        }
    }

    // An element of a status array, set by hand; the frame an animated symbol shows ("pmpdreh(5)").
    void set(const char* array, int index, bool on)
    {
        window->statusArrays.array(QLatin1String(array))->at(size_t(index)) = on;
    }
    QString frame(const QString& symbol) const
    {
        const auto* s = control<vis::FrameSymbol>(symbol);
        return s ? s->frameId() : QString();
    }

    QWidget* widget(const char* name) const { return control<QWidget>(QLatin1String(name)); }
    void click(const char* button) const { control<QPushButton>(QLatin1String(button))->click(); }
    QString text(const QString& name) const
    {
        const QLabel* label = control(name);
        return label ? label->text() : QString();
    }

    // A mouse event as the window system delivers it to `target`, at `at` in the target's pixels.
    static void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void press(QWidget* target, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        mouse(target, QEvent::MouseButtonPress, at, button, held);
    }
    static void moveTo(QWidget* target, QPointF at, Qt::MouseButtons held)
    {
        mouse(target, QEvent::MouseMove, at, Qt::NoButton, held);
    }

    ScopedDdeNamespace ns;
    ScopedTimeScale scale{0.02};
    FakeTerminal terminal;
    QList<int> exits;
    int blocks = 0;
    std::unique_ptr<frmsceno> window;
};

} // namespace kovartest
