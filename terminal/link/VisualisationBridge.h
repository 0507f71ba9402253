#pragma once

#include "link/LinkSession.h"

#include "platform/Dde.h"
#include "platform/FormTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kovar {

class ControllerLink;

// The main window's source item `txttovis` that a running visualisation follows: each data block, and "BEENDEN"
// when the feed ends. Kept as bytes; every assignment is passed on to whoever follows the item.
class VisualisationItem {
public:
    const QByteArray& text() const { return text_; }
    void setText(const QByteArray& text);
    // Called with the new text after every assignment (the local link to the visualisation attaches here).
    std::function<void(const QByteArray&)> changed;

private:
    QByteArray text_;
};

// Stops the visualisation feed: when it is on, it goes off and "BEENDEN" is put into `txttovis`; does nothing while
// the feed is off.
void EndVisualisationFeed(ControllerLink& link);

// The terminal's side of the feed that keeps a running plant visualisation supplied: it starts the visualisation
// program of the selected plant, asks the controller for a data block with "v", collects the controller's answer up
// to the block's end mark, hands each block with its running number to the visualisation, and asks for the next one
// whenever the visualisation reports that it has shown one ("neuanf"). "ENDE" from the visualisation, or "BEENDEN"
// from the terminal, ends the exchange.
//
// The terminal serves the item "kovar|frmTerminal|txttovis" and follows the visualisation's item
// "sceno|frmsceno|txttoterm" over the user's own local links. Blocks stay bytes throughout.
class VisualisationBridge : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // A pause of n ticks on the main window's wait counter (the bridge's waits judge no received text); false when
        // the window went away or the program ended meanwhile (the bridge then touches nothing more).
        std::function<bool(int ticks)> wait;
    };

    // The main window's link and its `visAliveCountdown` (6 after each "neuanf", counted down once a second).
    VisualisationBridge(ControllerLink& link, int16_t& visAliveCountdown, QObject* parent = nullptr);
    ~VisualisationBridge() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Serves the item "txttovis" under the name "kovar"; a second terminal finds the name taken and serves nothing.
    platform::dde::Server::ListenResult serve();
    bool serving() const { return txttovisServer.isListening(); }

    // The toolbar key "visualstart".
    void StartVisualisation();
    // Received text while remote operation and the feed are on.
    void FeedVisualisation(const QByteArray& chunk);
    // A change of the visualisation's item as the link delivers it.
    void txttoterm_Change(const QByteArray& text);

    // Where the delivered visualisation programs are: beside the terminal program unless set otherwise.
    static QString deliveredProgramFolder();
    static void setDeliveredProgramFolder(const QString& folder); // empty: beside the terminal program again

    // The block under way, and the number of the last block handed over (1 .. 30001, then on from 20001).
    QByteArray txttovis2;
    int16_t visBlockCounter = 0;
    // The link to the visualisation's item; its text is what the main window's `txttoterm` holds.
    platform::dde::Link txttotermLink{QStringLiteral("sceno"), "frmsceno", "txttoterm"};
    platform::dde::Server txttovisServer{QStringLiteral("kovar"), "frmTerminal", "txttovis"};
    // The process id of the visualisation program started last (0: none yet).
    qint64 visualisationPid = 0;

private:
    // The program to start for the stored path; empty when there is none.
    static QString programToStart(const QString& storedPath);
    void openLink();
    void handOverBlock();
    // Sends of the terminal's own accord; with `armed`, only on that connection.
    void send(const QByteArray& text, const LinkSession* armed = nullptr);
    // "v" to the controller; while an operation owns the line it waits (one at most) until the line is free.
    void requestBlock();
    void sendWaitingRequest();
    bool pause(int ticks);

    ControllerLink& link_;
    int16_t& visAliveCountdown_;
    Hooks hooks_;
    // While a start waits its second before switching the feed on, another start is refused.
    bool starting_ = false;
    // Counts the runs of the feed; an "ENDE" switches off only the run it belongs to.
    quint64 run_ = 0;
    // The link to the visualisation is tried every 0.5 s for 10 s after the start.
    platform::FormTimer linkRetry_{500, false};
    int retriesLeft_ = 0;
    // A request the line could not take, for the connection it was asked on.
    std::optional<LinkSession> waitingRequest_;
    // Requests that went out and whose blocks have not been handed over yet.
    int blocksOwed_ = 0;
    // The line was taken while a block was owed (on this connection): the block may never come whole (a download's
    // capture takes what the controller sends), so it is asked for again once the line is free.
    std::optional<LinkSession> owedWhenTaken_;
    bool lineTaken_ = false;
    // The gate's listener: the waiting request, and a block owed across an operation, go out once the line is free.
    void lineChanged(bool busy);
    int gateListener_ = 0;
};

} // namespace kovar
