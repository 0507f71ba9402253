#pragma once

#include "link/ControllerLink.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class WaitCounter;
}

namespace kovar::transfer {

// What a transfer needs of the window that runs it and of the link: the caller's tick counter for every wait, the
// send routine, the transport's pending output, the terminal window, the scan buffer and the progress dialog.
// File dialogs and message boxes go through platform::Dialogs; the shared flags through moduleState().
class TransferHost {
public:
    virtual ~TransferHost() = default;

    // The caller's countdown (`waitTicks` with its `Timer5`).
    virtual platform::WaitCounter& waitCounter() = 0;
    // False once the caller's window has gone (or the program has ended): every wait ends at once, and the transfer
    // ends as stopped without touching the counter again.
    virtual bool alive() const { return true; }

    // The transport the transfer uses: the line in use, or once the transfer has its line (useLine), that line while
    // it is open.
    virtual LinkInUse linkInUse() const = 0;
    // The transfer runs on `line` from now on (none: the line in use): its bytes go there whatever line is in use
    // meanwhile.
    virtual void useLine(std::optional<LinkLine> line) { (void)line; }
    // Sends on the transfer's line; the text of an error the transport raised, else empty.
    virtual QString send(const QByteArray& bytes) = 0;
    // Bytes not yet on their way; `error` gets the text of a failing query.
    virtual int pendingOutput(QString& error) = 0;
    // The size of the serial output buffer (the chunks of a raw stream are a fifth of it).
    virtual int outBufferSize() const = 0;

    // Appends text at the end of the terminal window `txtterm`.
    virtual void appendToTerminal(const QString& text) = 0;
    // The terminal window's text is empty or ends with a line break.
    virtual bool terminalAtLineStart() const = 0;
    // Empties the scan buffer `txtvergl` of the transfer's line.
    virtual void clearScanBuffer() = 0;
    // The text of `line` is being recorded into the protocol file (its answers are not looked for meanwhile).
    virtual bool protocolRecording(LinkLine line) const = 0;

    // frmCancelSend: Label1 set and the window shown modeless; hidden.
    virtual void showProgress(const QString& label) = 0;
    virtual void hideProgress() = 0;
};

// The host of the program: the main window's link, the progress dialog, and the caller's counter.
class LinkTransferHost : public TransferHost {
public:
    // `alive` tells whether the caller's window still exists; empty: always.
    LinkTransferHost(ControllerLink& link, platform::WaitCounter& counter, std::function<bool()> alive = {});

    platform::WaitCounter& waitCounter() override { return counter_; }
    bool alive() const override { return !alive_ || alive_(); }
    LinkInUse linkInUse() const override;
    void useLine(std::optional<LinkLine> line) override { line_ = line; }
    QString send(const QByteArray& bytes) override;
    int pendingOutput(QString& error) override;
    int outBufferSize() const override { return link_.outBufferSize(); }
    void appendToTerminal(const QString& text) override;
    bool terminalAtLineStart() const override;
    void clearScanBuffer() override;
    bool protocolRecording(LinkLine line) const override;
    void showProgress(const QString& label) override;
    void hideProgress() override;

private:
    LinkLine line() const { return line_.value_or(selectedLine()); }

    ControllerLink& link_;
    platform::WaitCounter& counter_;
    std::function<bool()> alive_;
    std::optional<LinkLine> line_;
};

} // namespace kovar::transfer
