// Built into a copy of kovarv72 for the hang-up benchmark: once the terminal has opened its serial port and its modem
// initialisation is over, it does what a user does, again and again: "Telefonnummer wählen...", the plant's row,
// "Wählen", remote operation on the connection (started by itself: "Fernbedienung automatisch starten" is ticked), a
// moment of the remote display, then "Telefon auflegen". After every cycle it prints one line on standard output:
//
//   cycle <n> rss_kib <resident set> heap_kib <bytes the allocator has handed out and not got back>
//
// and "done" after the last; then it closes its main window as the user would. A box that opens on its way, or a step
// that does not end within a minute, ends the program at once with one line saying so ("box: <text>", "stalled ...").
// Everything else is kovarv72's own main().
//
// KOVAR_CYCLES          the number of cycles (default 50)
// KOVAR_CYCLE_ENTRY     the phone-book entry dialled (default 1; its row must be on the list's first page)
// KOVAR_CYCLE_TALK_MS   how long the remote display runs before the hang-up, in real time (default 300)
// KOVAR_CYCLE_PREFILL   before the first cycle, this many characters of a controller's lines are shown in the
//                       terminal window, as after a night beside a controller that keeps writing (default 0)
// KOVAR_CYCLE_EXIT      set: after the last cycle the process ends at once (std::exit), without closing its windows
//                       or freeing what it holds, so that a heap profiler reports all it holds then as not freed
#include "frame/frmTerminal.h"
#include "phonebook/frmtelefon.h"
#include "shared/ControllerOperationGate.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

frmTerminal* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTerminal*>(w))
            return t;
    return nullptr;
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The resident set of this process, from the kernel's page counts.
qint64 residentKib()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long long size = 0;
    long long resident = -1;
    if (std::fscanf(f, "%lld %lld", &size, &resident) != 2)
        resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    Driver()
    {
        cycles_ = envInt("KOVAR_CYCLES", 50);
        entry_ = envInt("KOVAR_CYCLE_ENTRY", 1);
        talkMs_ = envInt("KOVAR_CYCLE_TALK_MS", 300);
        connect(&poll_, &QTimer::timeout, this, [this] { step(); });
        poll_.start(20);
    }

private:
    enum class Step { Start, OpenBook, BookOpening, Dialling, Talking, HangingUp, Closing };

    // Runs `action` from the event loop, outside the poll: it may wait, or open a window with a loop of its own.
    void later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

    [[noreturn]] static void fail(const QString& why)
    {
        say(why);
        std::_Exit(2);
    }

    static void failOnBoxes()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                fail(QStringLiteral("box: ") + box->text());
    }

    void failWhenStalled(const frmTerminal& w)
    {
        if (step_ != seen_) {
            seen_ = step_;
            inStep_.start();
            return;
        }
        if (step_ == Step::Closing || inStep_.elapsed() < 60000)
            return;
        fail(QStringLiteral("stalled in step %1 of cycle %2 (remote operation %3, line owned by \"%4\"); the terminal "
                            "window ends with: %5")
                 .arg(int(step_))
                 .arg(done_ + 1)
                 .arg(w.link.fields.remoteActive() ? QStringLiteral("on") : QStringLiteral("off"))
                 .arg(kovar::ControllerOperationGate::instance().holder())
                 .arg(QString(w.link.txtterm.text().right(300)).replace(u'\r', u'|')));
    }

    static void prefill(frmTerminal& w, int characters)
    {
        QByteArray lines;
        while (lines.size() < characters)
            lines += "Vorlauf 55,5 Grad\r\n";
        for (qsizetype at = 0; at < lines.size(); at += 4000)
            w.link.output.ShowTerminalText(lines.mid(at, 4000), kovar::LinkLine::Serial);
    }

    void step()
    {
        frmTerminal* w = mainWindow();
        if (!w)
            return;
        failOnBoxes();
        failWhenStalled(*w);
        kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
        switch (step_) {
        case Step::Start:
            if (!w->MSComm1.portOpen())
                return;
            prefill(*w, envInt("KOVAR_CYCLE_PREFILL", 0));
            if (!w->fernbedauto->isChecked())
                w->fernbedauto->trigger();
            step_ = Step::OpenBook;
            return;
        case Step::OpenBook:
            // The phone book's first load starts the modem initialisation: it ends before the first dial.
            if (w->Timer6.enabled() || !gate.free())
                return;
            step_ = Step::BookOpening;
            later([w] { w->mnutelefonbuch->trigger(); });
            return;
        case Step::BookOpening: {
            if (!frmtelefon::exists())
                return;
            frmtelefon& book = frmtelefon::instance();
            if (!book.isLoaded() || !book.form() || !book.form()->isVisible())
                return;
            step_ = Step::Dialling;
            later([&book, entry = entry_] {
                book.Picture1_Click(entry - frmtelefon::firstVisibleEntry());
                book.Command1->click();
            });
            return;
        }
        case Step::Dialling:
            if (!w->link.fields.remoteActive() || w->link.fields.lines.remoteLine() != kovar::LinkLine::Tcp
                || !gate.free())
                return;
            talk_.start();
            step_ = Step::Talking;
            return;
        case Step::Talking:
            if (talk_.elapsed() < talkMs_)
                return;
            step_ = Step::HangingUp;
            hungUp_ = false;
            later([w, this] {
                w->mnuHangUp->trigger();
                hungUp_ = true;
            });
            return;
        case Step::HangingUp:
            if (!hungUp_ || !gate.free() || w->link.fields.remoteActive())
                return;
            ++done_;
            say(QStringLiteral("cycle %1 rss_kib %2 heap_kib %3")
                    .arg(done_)
                    .arg(residentKib())
                    .arg(qint64(mallinfo2().uordblks / 1024)));
            if (done_ < cycles_) {
                step_ = Step::OpenBook;
                return;
            }
            step_ = Step::Closing;
            say(QStringLiteral("done"));
            if (qEnvironmentVariableIsSet("KOVAR_CYCLE_EXIT"))
                std::exit(0);
            later([w] { w->close(); });
            return;
        case Step::Closing:
            return;
        }
    }

    QTimer poll_;
    Step step_ = Step::Start;
    Step seen_ = Step::Closing;
    QElapsedTimer inStep_;
    QElapsedTimer talk_;
    int cycles_ = 50;
    int entry_ = 1;
    int talkMs_ = 300;
    int done_ = 0;
    bool hungUp_ = false;
};

void startDriver()
{
    new Driver;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
