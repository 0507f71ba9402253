#pragma once

#include "shared/ControllerOperationGate.h"
#include "shared/ScannerFlag.h"
#include "transfer/RawStreamMembers.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferSupport.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kovar::transfer {

// A file into the controller as it is, without frames, answers or checksums: a command line tells the controller to
// take its input from the terminal line (load a program, copy into a file, burn flash), then the bytes of the file
// follow, paced only by the output the link has not yet passed on, and where the command reads to the end of input,
// Ctrl-D ends it. One engine for every caller: the member row gives the file's source, the steps before and after the
// data and the pacing; the host its counter, link and progress dialog.
//
// The stream: c = a fifth of the output buffer (rounded to whole bytes at once where the row says so; never below
// one byte). Each chunk is c bytes rounded half to even, never more than the rest; once the rest is not larger than
// c, c becomes the rest, for the chunk and for the pacing. Before each chunk events are processed at least once, then
// again while k x c or more characters wait and the stream is not stopped; the chunk in hand always goes. An error
// since the file was opened (a send, the pending-output query, reading) is shown after the chunk of its pass, and the
// steps after the data follow. The file is read one chunk at a time.
//
// The whole run happens inside the call; every wait processes events, so the echo's line feed (through the keyword
// scanner), the progress dialog's "Abbrechen" and the caller's timers run in between.
class RawStream {
public:
    enum class Outcome {
        Refused,    // another operation runs, a protocol recording runs, or no link is open; nothing changed
        Cancelled,  // the file dialog was cancelled; nothing changed
        OpenFailed, // the file cannot be sent; its text was shown, nothing went to the controller
        Completed,  // the whole file went out, and the steps after it
        Stopped,    // "Abbrechen", the port closed by its menu, the link lost, the caller's window gone
        Failed,     // an error while streaming; it was shown
    };

    RawStream(const RawMember& member, TransferHost& host);
    RawStream(const RawStream&) = delete;
    RawStream& operator=(const RawStream&) = delete;

    // The panel's box " (-X)": 1 puts "-X " into the rtflash commands; read when the command goes.
    void setCheckMinusX(std::function<int()> checkminusx) { checkminusx_ = std::move(checkminusx); }
    // Writes the settings files (saveeinst), for the rows that save the choice at once.
    void setSaveSettings(std::function<void()> save) { save_ = std::move(save); }
    // Opens the file to stream; by default the file at the path. Tests give other devices.
    using SourceOpener = std::function<std::unique_ptr<QIODevice>(const QString& hostPath)>;
    void setSourceOpener(SourceOpener opener) { opener_ = std::move(opener); }

    // The caller's procedure: the refusals, the file (dialog or fixed), the steps, the data, the steps after it.
    // `argument`: the remembered entry of a LoadProgramFile, the file of a LoadFixedProgramFile; else unused.
    // `under`: the hold of a sequence that runs this stream as one of its steps.
    Outcome run(int argument = 0, const ControllerOperationGate::Hold* under = nullptr);

    // The file chosen or fixed in the last run.
    const QString& path() const { return path_; }

private:
    std::optional<QString> chooseFile(int argument);
    Outcome stream(const QString& path);
    // Runs steps in order; false when the caller's window went meanwhile.
    bool runSteps(const QList<StreamStep>& steps);
    QByteArray commandText(const StreamStep& step) const;
    // The data; Completed, Stopped or Failed.
    Outcome sendData(qint64 length);
    QString readError() const;
    void send(const QByteArray& bytes);
    Outcome end(Outcome outcome);

    const RawMember& member_;
    TransferHost& host_;
    TransferWatch watch_;
    std::function<int()> checkminusx_;
    std::function<void()> save_;
    SourceOpener opener_;
    std::unique_ptr<QIODevice> source_;
    QString path_;
    QString pendingError_;
    // The echo's line feed awaited for the last command line (awaitingLineFeed); it goes with its wait, or with the
    // end of the stream however it ends.
    ScannerFlag lineFeed_;
};

} // namespace kovar::transfer
