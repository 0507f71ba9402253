// kovar-sim: a simulated plant line for trying and testing the terminal without a plant. See --help.
#include "controller-sim/Simulator.h"
#include "controller-sim/StdinLines.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair: the signal handler writes to [1] and the event loop watches [0].
int signalPipe[2] = {-1, -1};

// Only write(), which a signal handler may call, happens here. The Qt event loop turns the byte
// into a quit. The result is ignored, since the handler cannot report a failure.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Printed for --help and -h, and after an option error.
const char* usage = R"(usage: kovar-sim [options]
  --pty                  a serial line on a pty; its path is printed ("pty /dev/pts/N")
  --pty-link PATH        also make PATH a link to the pty (implies --pty)
  --no-modem             no modem on the pty: the controller is right on the line
  --plant PORT[,PORT]    plants reached directly by TCP on 127.0.0.1:PORT (0: any free port)
  --login USER:PASSWORD  the plant ports ask "Username:" and "Password:" first
  --login-delay MS       delay before each login prompt (default 300)
  --pool PORT[,PORT]     the operator's modem pool: a modem on each port (the terminal's ports 23, 24)
  --refuse-pool N        pool modem N (1, 2, ...) refuses connects
  --dial RESULT          what a dial gets: connect (default), busy, no-carrier, silent
  --connect-delay MS     from the dial to its result (default 2000)
  --connect-text TEXT    the connect message (default "CONNECT 9600")
  --echo                 the modem echoes commands
  --first-answered-at N  the modem answers only from the N-th "AT" on
  --reject COMMAND       the modem answers this command (e.g. ATE1) with ERROR
  --guard-before MS      silence the escape "+++" needs before it (default 1000)
  --guard-after MS       silence after "+++" before the modem takes it as escape (default 1000; --guard too)
  --byte-by-byte         all controller output byte by byte
  --cut-gap MS           pause between output chunks (default 10)
  --no-announce          no "NEUV2.0" after a transfer's start command
  --extra-padding N      zeros expected after a last frame beyond the frame's length (0 or 1)
  --resume-position P    the position "EMPFWEITER" reports
  --load-idle MS         "LOAD /TYB/" and "LOAD PRIO 5 AD 1FFF0 /TYB/" take bytes until the line is idle this long
                         (default 1000); every stream is reported as it ends ("stream into /ed/test: 812 bytes,
                         ended by Ctrl-D"), and with --log every stray byte (one outside command lines and streams)
  --reset-drops MS       a reset command (SYSTEM_RESET, TERMINATE Watch -- PREVENT WATCHDOG) on a plant port ends
                         the session MS later, as the controller's restart drops the connection
  --log                  print every received byte with its time; also the lines "cp co /ty/PARA" takes with
                         the line's speed at each, and the speed of the byte after "SB /TYB/ n"
  --remote-script FILE   the controller's whole answer to "FERNBED" (after the echo): the file's bytes, with
                         <nnn> for the byte of decimal code nnn and <pause MS> for a pause; line breaks are
                         not sent (write <13> for a CR)
  --silent-pool N        pool modem N (1, 2, ...) never answers a connect
  --plant-name NAME      the plant's name in the remote display's header (40 characters)
  --end-beendet          remote operation ends with "   Fernbedienung beendet   " instead of " - OFFLINE - "
  --id-prompt KIND       after a connect the controller asks who calls: dots (34 dots) or blanks (2 blanks, 32 dots)
  --answer COMMAND=WORD  the controller answers COMMAND with WORD (OKK, ERR, NEUV2.0); repeatable
  --request-download MS  MS after every connect the plant asks for a quarter-hour download (ESC ESC "q")
  --stdin                every line typed goes to the newest connection (\r \n \e \xNN \\ as escapes)
  --batram-image FILE    "SENDBATB2BIN" and "SENDBIN" are answered with a BATRAM dump of the file's bytes
  --batram-fault K:N     block N (from 1) of the dump is sent wrong once: K is sum, position, digit (a letter in
                         the position), range (a pair outside 0..255) or duplicate (sent again after its OKK)
  --batram-end-late      the dump's end mark comes after the last block's answer, not right behind the block
  --day-record FILE[,FILE...]  in remote operation each Right arrow (Chr(12)) is answered with these one-day
                         chart records, each file's bytes between ESC ESC "G" "1" and ESC ESC "G" "0"
  --day-record-gap MS    pause between those records (default 1000)
  --vis A|B              answer each bare "v" with the next data block of site A or B for its visualisation
  --vis-end esc          end those blocks with ESC ESC "v" instead of "VISEND"
  --vis-silent           answer "v" with nothing
  --download-channels N  the channels of the controller's quarter-hour downloads (default 2)
  --download-count-width W   the init block's count field: 3 (default) or 2 digits
  --download-umlauts     channel names with umlauts, sent in code page 437
  --download-missing     every seventh value is sent as "***"
  --download-fault F[:always]  a fault in the download, once (default) or always: init-copy (a unit's copy
                         differs), length+1, length-1 (a record block too long or short), blanks (a value of eight
                         blanks), year (a record in 2099), count (an init block of 999 channels), d6-block (ESC ESC
                         "D6" and the first block's start in one write), last-d4 (the last block and ESC ESC "D4" in
                         one write), silence (nothing after the first block's answer), flood (a megabyte of
                         digits without a marker in front of the first block); repeatable
  --download-cut LIST    cut every write of a download at these offsets; "esc" cuts each marker between its ESCs
  --download-due5 DATE[,N]   "DUE5" sends N quarter-hour records from DATE (DD.MM.YYYY; default 05.03.2014, 4),
                         each with the values of the --download-channels channels
  --connect-on-accept    a plant port greets each connect with "CONNECT"
Times are nominal; KOVAR_TIME_SCALE scales them as it scales the terminal's timers.
)";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Help is checked before parsing, so it works even among options that would be refused.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    sim::Options options;
    // parseOptions returns an error text on failure and an empty optional on success. A bad option
    // exits with status 2 after the message and the usage.
    if (const auto error = sim::parseOptions(args, options)) {
        std::fprintf(stderr, "kovar-sim: %s\n%s", qPrintable(*error), usage);
        return 2;
    }

    std::unique_ptr<sim::Simulator> simulator;
    try {
        // The simulator's constructor reports setup failures by throwing; these end the program
        // with status 1 before any output is printed.
        simulator = std::make_unique<sim::Simulator>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovar-sim: %s\n", e.what());
        return 1;
    }
    // Each log line is flushed at once, so a reader on a pipe sees it immediately and not when a
    // buffer fills.
    QObject::connect(simulator.get(), &sim::Simulator::logLine, [](const QString& line) {
        std::fprintf(stdout, "%s\n", qPrintable(line));
        std::fflush(stdout);
    });

    // End cleanly on INT and TERM, so that the pty link is removed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // The notifier belongs to the application. activated makes exec() return, and then the
        // simulator is destroyed normally.
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    if (options.stdinLines) {
        // Typed lines go to the simulator's newest connection. The simulator is the connection's
        // context object, so the link drops with it.
        auto* lines = new sim::StdinLines(&app);
        QObject::connect(lines, &sim::StdinLines::line, simulator.get(),
                         [sim = simulator.get()](const QByteArray& bytes) { sim->sendToNewest(bytes); });
    }

    // The simulator's description is printed and flushed before the event loop starts.
    for (const QString& line : simulator->describe())
        std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);

    const int rc = app.exec();
    // The simulator is destroyed before main returns and while the application object still
    // exists.
    simulator.reset();
    return rc;
}
