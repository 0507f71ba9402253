#pragma once

#include "engine/DataBlockParser.h"
#include "engine/PlantStatus.h"
#include "engine/SiteConfig.h"

#include "platform/Dde.h"
#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The one window of a visualisation program: it links to the terminal, parses each data block the terminal hands
// over, asks for the next one, and quits on its button, its close box, any key but V, or "BEENDEN" from the terminal.
// Constructing it loads it (Form_Load). The site's configuration adds the plant's picture, its display fields and its
// record handling.
class frmsceno : public QMainWindow, private vis::ParserSink {
    Q_OBJECT
public:
    explicit frmsceno(const vis::SiteConfig& site, QWidget* parent = nullptr);
    ~frmsceno() override;

    // The end of the program. By default everything written to the terminal is sent, then the process ends at once
    // with the exit code. Tests replace it; once it has run, every wait of the window ends and no handler goes on. An
    // empty function puts the default back.
    using ExitHook = std::function<void(int exitCode)>;
    static void setExitHook(ExitHook hook);
    bool ended() const { return ended_; }

    const vis::SiteConfig& site() const { return site_; }

    // --- state ---------------------------------------------------------------------------------------------------
    // The remaining 100-ms ticks of the current timed wait, counted down by Timer2.
    platform::FormTimer Timer2{100, true};
    platform::WaitCounter waitTicks{&Timer2};
    platform::FormTimer Timer3{1500, false}; // opens the link to the terminal
    platform::FormTimer Timer5{8000, false}; // watchdog: asks again for a block
    platform::FormTimer Timer4{150, true};   // animation

    // The item the terminal follows: "neuanf", "ENDE" or the empty text.
    platform::dde::Server txttoterm{QStringLiteral("sceno"), "frmsceno", "txttoterm"};
    // The data block the terminal hands over (bytes; a block can be longer than a text box holds), and the link that
    // brings it.
    const QByteArray& txttovis() const { return txttovis_; }
    void setTxttovis(const QByteArray& text);
    platform::dde::Link txttovisLink{QStringLiteral("kovar"), "frmTerminal", "txttovis"};
    // The working copy of the block.
    QByteArray txtauswert;
    // The fault list as it is built, and as the fault window shows it.
    QString textstoer;
    QString textstoerzeig;
    vis::PlantStatus statusArrays;
    // The display fields by control array and index; the site's display registers them.
    QHash<QString, QMap<int, QLabel*>> controlArrays;

    // --- controls ------------------------------------------------------------------------------------------------
    QLineEdit* txtdate = nullptr;
    QLabel* labDate = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // --- handlers ------------------------------------------------------------------------------------------------
    void Form_Load();
    void Timer3_Timer();
    void Timer5_Timer();
    void txttovis_Change();
    void ParseDataBlock();
    // The quit path: "ENDE" to the terminal, the block emptied, 0.5 s, then the end of the program.
    void Command1_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // vis::ParserSink
    void caption(const vis::TagSpec& tag, int index, const QString& text) override;
    void status(const vis::TagSpec& tag, int index, bool on) override;
    void generalFault(bool on) override;
    void faultList(const QString& text) override;
    void analogRecord(const vis::TagSpec& tag, const vis::RecordFields& fields) override;
    void counterRecord(const vis::RecordFields& fields) override;
    void siteRecord(const vis::TagSpec& tag, const vis::RecordFields& fields) override;
    void beforeEndMarks() override;
    void closingSteps() override;

    void buildControls();
    // A timed wait of n ticks; false when the program ended or the window went away meanwhile.
    bool waitAlive(int ticks);
    void endProgram(int exitCode);

    vis::SiteConfig site_;
    vis::DataBlockParser parser_;
    QByteArray txttovis_;
    bool ended_ = false;
    bool quitting_ = false;
};
