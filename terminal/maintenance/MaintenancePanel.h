#pragma once

#include "maintenance/PanelDesign.h"

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;

namespace kovar::maintenance {

// A length in twips (1/1440 inch) in pixels of the screen.
int twipsToPixels(int twips);

// A rectangle around a group of controls (blue, or red for the Quenta panel's system renewal), two pixels wide.
class PanelFrame : public QFrame {
    Q_OBJECT
public:
    PanelFrame(const QColor& border, QWidget* parent);
    QColor borderColour() const { return border_; }
    static constexpr int kBorderWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor border_;
};

class MaintenancePanel;

// A sequence's host on a panel: the panel's counter, the main window's link and serial port.
class PanelSequenceHost : public SequenceHost {
public:
    explicit PanelSequenceHost(MaintenancePanel& panel);
    platform::WaitCounter& waitCounter() override;
    bool alive() const override;
    void send(LinkLine line, const QByteArray& bytes) override;
    int checkMinusX() const override;
    QString switchPort(const QByteArray& speed) override;

private:
    QPointer<MaintenancePanel> panel_;
};

// One maintenance panel, built from its design: a modeless window beside the main window with its own 100-ms ticker,
// the buttons of the design and what they start. While any controller operation runs (the gate is held), the buttons
// that start one are disabled, so no click can nest into a running wait; while this panel's own operation runs, it
// cannot be closed. At the program's end a running sequence stops at its wait and sends nothing more.
class MaintenancePanel : public QWidget {
    Q_OBJECT
public:
    ~MaintenancePanel() override;

    const PanelDesign& design() const { return design_; }

    // The panel's ticker and countdown; the ticker is on from the load until its first tick.
    platform::FormTimer Timer5{100, false};
    platform::WaitCounter waitTicks{&Timer5};
    // The box " (-X)" of the Delsa panels; nullptr on the others.
    QCheckBox* checkminusx = nullptr;

    // A button or the box by its name; nullptr when the panel has none of that name.
    QAbstractButton* control(const QString& name) const;
    QPushButton* button(const QString& name) const;
    // Every button, box and label in the order they stand in the design.
    const QList<QWidget*>& controls() const { return controls_; }
    QList<PanelFrame*> frames() const;

    // The load: placed (the panels placed at loading), the box checked, the ticker on.
    void Form_Load();
    // The activation: placed again (the panels placed at each activation).
    void Form_Activate();
    void cmdexit_Click();
    virtual void Commandreset_Click();

    // Where the panel stands: screen width / k, screen height / 8, from the screen's size in pixels, nothing clamped.
    QPoint placement() const;
    void place();
    // The box's value: 1 checked, 0 unchecked or no box.
    int checkMinusXValue() const;
    // This panel's own sequence or transfer runs.
    bool operationRunning() const { return ownOperations_ > 0; }
    // Shows the panel (again) as the menu or the end of a hidden transfer does: brought to the front and activated.
    void showPanel();
    // False once the panel has gone or was stopped, or the program has ended: waits end, nothing more goes out.
    static bool running(const QPointer<MaintenancePanel>& panel);

    // The text of the refused close.
    static const QString CloseRefusedText;

protected:
    explicit MaintenancePanel(const PanelDesign& design);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

    // The program ends: the running operation stops where it waits and sends nothing more.
    virtual void stopOperation();
    // The handler name the gate shows for a control.
    QString handlerName(const QString& control) const;

    // Counts this panel's own operation for as long as it lives.
    class Operation {
    public:
        explicit Operation(MaintenancePanel& panel);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        QPointer<MaintenancePanel> panel_;
    };

    // An operation of this panel that outlives its handler (a re-login in a timer) starts and ends.
    void beginOperation();
    void endOperation();

    // Runs a sequence on this panel under the gate.
    void runSequence(const QString& control, const Sequence& steps);

private:
    void build();
    void buildToFit(const QSize& client);
    QWidget* buildGroup(const PanelGroup& group);
    void addItem(QHBoxLayout* row, const PanelItem& item);
    void clicked(const PanelItem& item);
    void runTransfer(const PanelAction& action);
    void updateEnabled();

    PanelDesign design_;
    QList<QWidget*> controls_;
    QList<QPair<QAbstractButton*, PanelAction>> actions_;
    int ownOperations_ = 0;
    bool stopped_ = false;
    int gateListener_ = 0;
};

} // namespace kovar::maintenance
