#pragma once

#include "engine/DataBlockParser.h"
#include "engine/PlantStatus.h"
#include "engine/SiteConfig.h"

#include "platform/Dde.h"
#include "platform/FormTimer.h"
#include "platform/MovablePanel.h"
#include "platform/Wait.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vis {
class FrameSymbol;
class Lamp;
class PictureBox;
class TextBox;
} // namespace vis

// The one window of a visualisation program: it links to the terminal, parses each data block the terminal hands
// over, asks for the next one, and quits on its button, its close box, any key but V, or "BEENDEN" from the terminal.
// Its animation timer turns the symbols of running pumps, flames and engines and blinks the lamps; its pop-up panels
// open and close on their buttons, its pictures can be dragged, and it prints itself. Constructing it loads it
// (Form_Load). The site's configuration adds the plant's pictures, display fields, symbols, panels and record
// handling.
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
    // The fault list as it is built (the fault window's textstoerzeig shows it).
    QString textstoer;
    vis::PlantStatus statusArrays;
    // The display fields by control array and index; the site's display registers them.
    QHash<QString, QMap<int, QLabel*>> controlArrays;
    // The site's own fields and controls, made by its display.
    std::unique_ptr<vis::SiteForm> siteForm;

    // --- animation -----------------------------------------------------------------------------------------------
    // The phases of the animation: 0 at load, first advanced by the first tick of Timer4.
    int16_t pumpPhase = 0;  // 1, 2, 3, 1, ...
    int16_t wheelPhase = 0; // 1, 2, 3, 0, 1, ...
    int16_t motorPhase = 0; // 1, 0, 1, ...
    // The frames of the animated symbols by frame set ("pmpdreh", "feuflak", "bhkwdre"), drawn at load.
    QHash<QString, QList<QPixmap>> frameSets;
    // The animated symbols by control array and index; the site's display registers them.
    QHash<QString, QMap<int, vis::FrameSymbol*>> symbols;
    // The general-fault lamp beside the fault button, and the lamps of binary inputs 35 and 66. The engine makes the
    // first; the site makes the others where its picture has them.
    vis::Lamp* stoerges = nullptr;
    QMap<int, vis::Lamp*> bdi;

    // --- panels, print title and the pictures' drag -----------------------------------------------------------
    // The print title: the caption, at the top left, shown only while the window is printed.
    QLabel* prjlab = nullptr;
    // The fault window with the fault list, and its buttons.
    vis::PictureBox* Picstoer = nullptr;
    vis::TextBox* textstoerzeig = nullptr;
    QPushButton* openstoer = nullptr;
    QPushButton* closestoer = nullptr;
    // The counter report that puttoclip copies (only a site with a counter window has it).
    vis::TextBox* textzaehl = nullptr;
    // Where the mouse button last went down on a draggable picture, in pixels of that picture; one pair for all.
    int dragStartX() const { return draggable_.dragStartX(); }
    int dragStartY() const { return draggable_.dragStartY(); }

    // A pop-up panel: hidden at load and lying above the plant picture. Its open button shows or hides it, its close
    // button hides it.
    void addPanel(QWidget* panel, QAbstractButton* openButton, QAbstractButton* closeButton);
    // A picture the user drags with the left mouse button. The labels, symbols and buttons on it keep their own mouse
    // events, so a drag starts only on the picture itself.
    void addDraggable(QWidget* picture);

    // --- controls ------------------------------------------------------------------------------------------------
    // The client area of the window (its central widget), in the window's grey. A site that draws its plant on the
    // form itself gives it its artwork.
    vis::PictureBox* clientArea = nullptr;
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
    // Prints the window's client area, with the print title shown meanwhile.
    void Command2_Click();
    // One step of the animation.
    void Timer4_Timer();
    void openstoer_Click();
    void closestoer_Click();
    void togglePanel(QWidget* panel);
    void hidePanel(QWidget* panel);
    // Copies the counter report to the clipboard.
    void puttoclip_Click();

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
    // After the site's display: panels raised above the pictures, the pictures' children kept to their own mouse
    // events, the animation table tied to its symbols and status arrays.
    void finishDisplay();
    bool printImage(const QPixmap& image);
    // A pause of n ticks (the visualisation reads no controller text); false when the program ended or the window
    // went away meanwhile.
    bool waitAlive(int ticks);
    void endProgram(int exitCode);

    // One line of the animation table, tied to its symbol and status elements.
    struct Animated {
        vis::FrameSymbol* symbol = nullptr;
        std::vector<const std::vector<bool>*> arrays;
        std::vector<int> indexes;
        const QList<QPixmap>* frames = nullptr;
        QString frameSet;
        int16_t* phase = nullptr;
        int offset = 0;
        int stoppedFrame = 0;
    };
    void showFrame(const Animated& step, int frame);

    vis::SiteConfig site_;
    std::vector<Animated> animation_;
    QList<QWidget*> panels_;
    QList<QWidget*> draggables_;
    platform::MovablePanels draggable_;
    vis::DataBlockParser parser_;
    QByteArray txttovis_;
    bool ended_ = false;
    bool quitting_ = false;
};
