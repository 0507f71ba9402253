/*
 * Turns command-line arguments into Options and builds the simulated links from them. These are an
 * optional pty with its own controller and an optional modem in front, one plant per plant port
 * with an optional login stage, and a modem pool whose modems can refuse or stay silent. Each
 * controller gets answers, stream and maintenance receivers and a download player. The pty and
 * plant controllers also get transfer receivers, and recorders feed logLine when logging is on.
 * Endpoints are kept in the order they last opened, so sendToNewest reaches the newest one that is
 * still open.
 */
#include "controller-sim/Simulator.h"

#include "controller-sim/StdinLines.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace sim {

namespace {

// Only non-negative integers count: "-3", "" and "abc" all give nullopt.
std::optional<int> number(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    return v;
}

// Adds the upper bound: "65536" fails and "0" passes.
std::optional<quint16> portNumber(const QString& text)
{
    const auto v = number(text);
    if (!v || *v > 65535)
        return std::nullopt;
    return static_cast<quint16>(*v);
}

} // namespace

// Walks the arguments from index 1, past the program name, and returns the text of the first
// error, or nullopt when all were taken. Options not given keep what o already held, apart from
// the delays set first.
std::optional<QString> parseOptions(const QStringList& arguments, Options& o)
{
    // Delays on the command line are the terminal's nominal times; KOVAR_TIME_SCALE shrinks them as it does the
    // terminal's timers.
    o.modem.connectDelayMs = scaledMs(2000);
    o.loginConfig.promptDelayMs = scaledMs(300);
    o.loginConfig.passwordPromptDelayMs = scaledMs(300);
    o.download.initDelayMs = scaledMs(1000);
    o.download.gapMs = scaledMs(200);
    o.download.initRetryMs = scaledMs(5000);

    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument by advancing i, so the loop does not see it again as an option;
        // at the end of the list it gives nullopt and leaves i as it is.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // For example "--dial needs a value".
        auto missing = [&] { return QStringLiteral("%1 needs a value").arg(a); };

        if (a == QLatin1String("--pty")) {
            o.pty = true;
        } else if (a == QLatin1String("--pty-link")) {
            const auto v = value();
            if (!v)
                return missing();
            o.pty = true;
            o.ptyLink = *v;
        } else if (a == QLatin1String("--no-modem")) {
            o.ptyModem = false;
        } else if (a == QLatin1String("--plant") || a == QLatin1String("--pool")) {
            const auto v = value();
            if (!v)
                return missing();
            // "8001, 8002,,8003" gives three ports: empty parts are skipped and each part is
            // trimmed before it is parsed.
            for (const QString& part : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const auto p = portNumber(part.trimmed());
                if (!p)
                    return QStringLiteral("%1: not a port: %2").arg(a, part);
                (a == QLatin1String("--plant") ? o.plantPorts : o.poolPorts).append(*p);
            }
        } else if (a == QLatin1String("--refuse-pool")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n || *n < 1)
                return QStringLiteral("--refuse-pool needs the pool modem's number (1, 2, ...)");
            // Pool modems are numbered from 1 on the command line and stored from 0, so
            // "--refuse-pool 2" stores 1. The range is checked after the loop, once every pool
            // port is known.
            o.refusingPool.append(*n - 1);
        } else if (a == QLatin1String("--login")) {
            const auto v = value();
            if (!v || !v->contains(QLatin1Char(':')))
                return QStringLiteral("--login needs USER:PASSWORD");
            // Splits at the first colon, so the password may contain colons: "op:a:b" gives the
            // user "op" and the password "a:b".
            const qsizetype colon = v->indexOf(QLatin1Char(':'));
            o.login = true;
            o.loginConfig.user = v->left(colon).toLocal8Bit();
            o.loginConfig.password = v->mid(colon + 1).toLocal8Bit();
        } else if (a == QLatin1String("--login-delay")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            // One value sets both the user prompt delay and the password prompt delay.
            o.loginConfig.promptDelayMs = scaledMs(*n);
            o.loginConfig.passwordPromptDelayMs = scaledMs(*n);
        } else if (a == QLatin1String("--dial")) {
            const auto v = value();
            if (!v)
                return missing();
            if (*v == QLatin1String("connect"))
                o.modem.dialResult = HayesModem::DialResult::Connect;
            else if (*v == QLatin1String("busy"))
                o.modem.dialResult = HayesModem::DialResult::Busy;
            else if (*v == QLatin1String("no-carrier"))
                o.modem.dialResult = HayesModem::DialResult::NoCarrier;
            else if (*v == QLatin1String("silent"))
                o.modem.dialResult = HayesModem::DialResult::Silent;
            else
                return QStringLiteral("--dial takes connect, busy, no-carrier or silent");
        } else if (a == QLatin1String("--connect-delay")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.modem.connectDelayMs = scaledMs(*n);
        } else if (a == QLatin1String("--connect-text")) {
            const auto v = value();
            if (!v)
                return missing();
            o.modem.connectText = v->toLocal8Bit();
        } else if (a == QLatin1String("--echo")) {
            o.modem.echo = true;
        } else if (a == QLatin1String("--first-answered-at")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            // A count below 1 is refused with the same text as a missing value.
            if (!n || *n < 1)
                return missing();
            o.modem.firstAnsweredAt = *n;
        } else if (a == QLatin1String("--reject")) {
            const auto v = value();
            if (!v)
                return missing();
            // The command is upper-cased before it is stored, so "--reject at&f" stores "AT&F"
            // with the reply ERROR.
            o.modem.replies.insert(v->toUpper().toLocal8Bit(), "ERROR");
        } else if (a == QLatin1String("--guard-before")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.modem.guardBeforeMs = scaledMs(*n);
        } else if (a == QLatin1String("--guard-after") || a == QLatin1String("--guard")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.modem.guardAfterMs = scaledMs(*n);
        } else if (a == QLatin1String("--byte-by-byte")) {
            o.cut.byteByByte = true;
        } else if (a == QLatin1String("--cut-gap")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            // Taken as given, not through scaledMs, as are the padding, resume, day-record gap and
            // download request values below.
            o.cut.gapMs = *n;
        } else if (a == QLatin1String("--no-announce")) {
            o.transfers.announce = TransferReceiver::Announce::Never;
        } else if (a == QLatin1String("--extra-padding")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.transfers.extraPadding = *n;
        } else if (a == QLatin1String("--resume-position")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.transfers.resumePosition = *n;
        } else if (a == QLatin1String("--log")) {
            o.log = true;
        } else if (a == QLatin1String("--remote-script")) {
            const auto v = value();
            if (!v)
                return missing();
            QString error;
            o.answers.fernbedScript = ScreenScript::load(*v, &error);
            if (!o.answers.fernbedScript)
                return QStringLiteral("--remote-script %1").arg(error);
        } else if (a == QLatin1String("--vis")) {
            const auto v = value();
            if (!v || (*v != QLatin1String("A") && *v != QLatin1String("B")))
                return QStringLiteral("--vis takes A or B");
            o.vis = *v == QLatin1String("A") ? VisSite::A : VisSite::B;
        } else if (a == QLatin1String("--vis-end")) {
            const auto v = value();
            if (!v || (*v != QLatin1String("esc") && *v != QLatin1String("visend")))
                return QStringLiteral("--vis-end takes esc or visend");
            o.visEndEsc = *v == QLatin1String("esc");
        } else if (a == QLatin1String("--vis-silent")) {
            o.visSilent = true;
        } else if (a == QLatin1String("--download-channels")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n || *n > 999)
                return QStringLiteral("--download-channels needs a channel count 0..999");
            o.download.plant.channels = *n;
        } else if (a == QLatin1String("--download-count-width")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n || (*n != 2 && *n != 3))
                return QStringLiteral("--download-count-width takes 2 or 3");
            o.download.plant.countWidth = *n;
        } else if (a == QLatin1String("--download-umlauts")) {
            o.download.plant.umlauts = true;
        } else if (a == QLatin1String("--download-missing")) {
            o.download.plant.missing = true;
        } else if (a == QLatin1String("--download-fault")) {
            const auto v = value();
            if (!v)
                return missing();
            // ":always" is seven characters, cut from the end: "NAME:always" looks up NAME with
            // always true, and "NAME" alone looks it up with always false.
            const bool always = v->endsWith(QLatin1String(":always"));
            const QString name = always ? v->chopped(7) : *v;
            const auto fault = DownloadPlayer::faultNamed(name);
            if (!fault)
                return QStringLiteral("--download-fault: no fault %1").arg(name);
            o.download.faults.insert(*fault, always);
        } else if (a == QLatin1String("--download-cut")) {
            const auto v = value();
            if (!v)
                return missing();
            for (const QString& part : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // "esc" turns on cutting between escapes; every other part must be a non-negative
                // offset, appended in order, so "esc,10,20" sets the flag and adds 10 and 20.
                if (part == QLatin1String("esc")) {
                    o.download.cutBetweenEscs = true;
                    continue;
                }
                const auto n = number(part);
                if (!n)
                    return QStringLiteral("--download-cut: not an offset: %1").arg(part);
                o.download.cutAt.append(*n);
            }
        } else if (a == QLatin1String("--download-due5")) {
            const auto v = value();
            // A value without a comma keeps the record count already held in o; a missing value
            // leaves the date invalid, which fails like a bad date or count.
            const QStringList parts = v ? v->split(QLatin1Char(',')) : QStringList();
            const QDate from = parts.isEmpty() ? QDate() : QDate::fromString(parts[0], QStringLiteral("dd.MM.yyyy"));
            const auto n = parts.size() > 1 ? number(parts[1]) : std::optional<int>(o.download.due5Records);
            if (!from.isValid() || !n)
                return QStringLiteral("--download-due5 needs DD.MM.YYYY[,RECORDS]");
            o.download.due5From = from;
            o.download.due5Records = *n;
        } else if (a == QLatin1String("--connect-on-accept")) {
            o.connectOnAccept = true;
        } else if (a == QLatin1String("--silent-pool")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n || *n < 1)
                return QStringLiteral("--silent-pool needs the pool modem's number (1, 2, ...)");
            o.silentPool.append(*n - 1);
        } else if (a == QLatin1String("--plant-name")) {
            const auto v = value();
            if (!v)
                return missing();
            o.answers.plantName = v->toLocal8Bit();
        } else if (a == QLatin1String("--end-beendet")) {
            o.answers.endWithBeendet = true;
        } else if (a == QLatin1String("--id-prompt")) {
            const auto v = value();
            if (v && *v == QLatin1String("dots"))
                o.answers.idPrompt = ControllerAnswers::IdPrompt::Dots;
            else if (v && *v == QLatin1String("blanks"))
                o.answers.idPrompt = ControllerAnswers::IdPrompt::BlanksDots;
            else
                return QStringLiteral("--id-prompt takes dots or blanks");
        } else if (a == QLatin1String("--answer")) {
            const auto v = value();
            const qsizetype eq = v ? v->indexOf(QLatin1Char('=')) : -1;
            // eq < 1 refuses both a missing '=' and an empty command: "=X" fails, and "RD=OK" maps
            // RD to OK; the word after '=' may be empty.
            if (eq < 1)
                return QStringLiteral("--answer needs COMMAND=WORD");
            o.answers.answers.insert(v->left(eq).toLocal8Bit(), v->mid(eq + 1).toLocal8Bit());
        } else if (a == QLatin1String("--batram-image")) {
            const auto v = value();
            if (!v)
                return missing();
            QFile image(*v);
            if (!image.open(QIODevice::ReadOnly))
                return QStringLiteral("--batram-image %1: %2").arg(*v, image.errorString());
            o.answers.batram.image = image.readAll();
        } else if (a == QLatin1String("--batram-fault")) {
            const auto v = value();
            const qsizetype colon = v ? v->indexOf(QLatin1Char(':')) : -1;
            // A block that is missing or not a number counts as 0, which no block is.
            const int block = colon > 0 ? number(v->mid(colon + 1)).value_or(0) : 0;
            static const QHash<QString, BatramDumpSource::Fault> kinds = {
                {QStringLiteral("sum"), BatramDumpSource::Fault::BadSum},
                {QStringLiteral("position"), BatramDumpSource::Fault::WrongPosition},
                {QStringLiteral("duplicate"), BatramDumpSource::Fault::Duplicate},
                {QStringLiteral("digit"), BatramDumpSource::Fault::NonDigit},
                {QStringLiteral("range"), BatramDumpSource::Fault::OutOfRange},
            };
            // Without a colon the kind is empty and the block is 0, so the check below fails for
            // both.
            const QString kind = colon > 0 ? v->left(colon) : QString();
            if (block < 1 || !kinds.contains(kind))
                return QStringLiteral("--batram-fault needs KIND:BLOCK (sum, position, duplicate, digit, range; "
                                      "blocks from 1)");
            // Appended, so several faults can be given, one per option.
            o.answers.batram.faults.append({kinds.value(kind), block});
        } else if (a == QLatin1String("--day-record")) {
            const auto v = value();
            if (!v)
                return missing();
            // Each file's whole content becomes one record, in the order listed; the first file
            // that cannot be opened ends parsing with its error.
            for (const QString& path : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                QFile record(path);
                if (!record.open(QIODevice::ReadOnly))
                    return QStringLiteral("--day-record %1: %2").arg(path, record.errorString());
                o.answers.dayRecords.append(record.readAll());
            }
        } else if (a == QLatin1String("--day-record-gap")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.answers.dayRecordGapMs = *n;
        } else if (a == QLatin1String("--batram-end-late")) {
            o.answers.batram.endAfterAnswer = true;
        } else if (a == QLatin1String("--request-download")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.answers.requestDownloadAfterMs = *n;
        } else if (a == QLatin1String("--load-idle")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.loadIdleMs = scaledMs(*n);
        } else if (a == QLatin1String("--reset-drops")) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (!n)
                return missing();
            o.resetDropMs = scaledMs(*n);
        } else if (a == QLatin1String("--chatter")) {
            const auto v = value();
            const qsizetype colon = v ? v->indexOf(QLatin1Char(':')) : -1;
            const auto n = colon > 0 ? number(v->left(colon)) : std::nullopt;
            // The time must be at least 1 before scaling. The text is everything after the first
            // colon, so it may itself contain colons, and it is unescaped before use.
            if (!n || *n < 1)
                return QStringLiteral("--chatter needs MS:TEXT");
            o.chatterMs = scaledMs(*n);
            o.chatterText = unescapeLine(v->mid(colon + 1).toLatin1());
        } else if (a == QLatin1String("--stdin")) {
            o.stdinLines = true;
        } else {
            return QStringLiteral("unknown option %1").arg(a);
        }
    }
    // These checks need every option read first: at least one link must be offered, and each
    // refusing or silent modem number must lie within the pool.
    if (!o.pty && o.plantPorts.isEmpty() && o.poolPorts.isEmpty())
        return QStringLiteral("nothing to offer: give --pty, --plant or --pool");
    for (int i : o.refusingPool)
        if (i >= o.poolPorts.size())
            return QStringLiteral("--refuse-pool %1: there are only %2 pool modems").arg(i + 1).arg(o.poolPorts.size());
    for (int i : o.silentPool)
        if (i >= o.poolPorts.size())
            return QStringLiteral("--silent-pool %1: there are only %2 pool modems").arg(i + 1).arg(o.poolPorts.size());
    return std::nullopt;
}

Simulator::Simulator(const Options& options, QObject* parent) : QObject(parent), options_(options)
{
    if (options.pty) {
        pty_ = std::make_unique<SimPty>();
        ptyController_ = std::make_unique<SimController>();
        ptyController_->output().setDefaultCut(options.cut);
        ptyRecorder_ = std::make_unique<Recorder>();
        ptyRecorder_->attach(*pty_);
        ptyAnswers_ = std::make_unique<ControllerAnswers>(*ptyController_, options.answers);
        ptyTransfers_ = transfersFor(*ptyController_);
        ptyStreams_ = streamsFor(*ptyController_, QStringLiteral("pty"));
        ptyMaintenance_ = maintenanceFor(*ptyController_, QStringLiteral("pty"),
                                         [pty = pty_.get()] { return pty->lineSpeed(); }, false);
        disks_.push_back(std::make_unique<FlashDiskShell>(*ptyController_));
        // The pty is listed as opened from the start and is never tracked, so it stays oldest;
        // sendToNewest reaches it only when no TCP endpoint that has opened is still open.
        opened_.append(pty_.get());
        if (options.ptyModem) {
            ptyModem_ = std::make_unique<HayesModem>(options.modem);
            chain(*pty_, {ptyModem_.get(), ptyController_.get()});
            // A connect or a hang-up starts a new session in both the controller and the answers,
            // so nothing half-read from an earlier call carries over.
            connect(ptyModem_.get(), &HayesModem::connectedToPlant, ptyController_.get(), &SimController::restart);
            connect(ptyModem_.get(), &HayesModem::hungUp, ptyController_.get(), &SimController::restart);
            connect(ptyModem_.get(), &HayesModem::connectedToPlant, ptyAnswers_.get(), &ControllerAnswers::connected);
            connect(ptyModem_.get(), &HayesModem::hungUp, ptyAnswers_.get(), &ControllerAnswers::restart);
        } else {
            chain(*pty_, {ptyController_.get()});
        }
        if (!options.ptyLink.isEmpty()) {
            const QFileInfo link(options.ptyLink);
            // Only a symlink already at the path is removed; any other file there makes
            // QFile::link fail and the constructor throw.
            if (link.isSymLink())
                QFile::remove(options.ptyLink);
            if (!QFile::link(pty_->slavePath(), options.ptyLink))
                throw std::runtime_error("cannot create the link " + options.ptyLink.toStdString());
        }
        if (options.log)
            logFrom(*ptyRecorder_, QStringLiteral("pty"));
        answerVisualisation(*ptyController_);
        ptyDownload_ = std::make_unique<DownloadPlayer>(*ptyController_, options.download);
    }

    for (quint16 port : options.plantPorts) {
        auto plant = std::make_unique<Plant>(port, options.loginConfig);
        plant->controller.output().setDefaultCut(options.cut);
        // With login the login stage comes first in the chain, and the answers start on loggedIn
        // instead of on the endpoint's opened signal.
        if (options.login)
            chain(plant->endpoint, {&plant->login, &plant->controller});
        else
            chain(plant->endpoint, {&plant->controller});
        plant->recorder.attach(plant->endpoint);
        answerVisualisation(plant->controller);
        plant->answers = std::make_unique<ControllerAnswers>(plant->controller, options.answers);
        plant->transfers = transfersFor(plant->controller);
        plant->streams = streamsFor(plant->controller, QStringLiteral("plant:%1").arg(plant->endpoint.port()));
        plant->maintenance =
            maintenanceFor(plant->controller, QStringLiteral("plant:%1").arg(plant->endpoint.port()), {}, true);
        disks_.push_back(std::make_unique<FlashDiskShell>(plant->controller));
        if (options.login)
            connect(&plant->login, &PlantLogin::loggedIn, plant->answers.get(), &ControllerAnswers::connected);
        else
            connect(&plant->endpoint, &Endpoint::opened, plant->answers.get(), &ControllerAnswers::connected);
        track(plant->endpoint);
        plantDownloads_.push_back(std::make_unique<DownloadPlayer>(plant->controller, options.download));
        // The controller is the connection's context, so the connection ends with the plant's
        // controller.
        if (options.connectOnAccept)
            connect(&plant->endpoint, &Endpoint::opened, &plant->controller,
                    [c = &plant->controller] { c->send("CONNECT\r\n"); });
        if (options.chatterMs > 0)
            plant->chatter = std::make_unique<Chatter>(plant->controller, plant->endpoint, std::max(1, options.chatterMs),
                                                       options.chatterText);
        if (options.log)
            logFrom(plant->recorder, QStringLiteral("plant:%1").arg(plant->endpoint.port()));
        plants_.push_back(std::move(plant));
    }

    if (!options.poolPorts.isEmpty()) {
        pool_ = std::make_unique<ModemPool>(options.poolPorts, options.modem);
        // Each pool modem's controller gets the default cut, the visualisation key and a recorder;
        // logging is hooked up per modem under its port number.
        for (int i = 0; i < pool_->size(); ++i) {
            pool_->controller(i).output().setDefaultCut(options.cut);
            answerVisualisation(pool_->controller(i));
            auto recorder = std::make_unique<Recorder>();
            recorder->attach(pool_->endpoint(i));
            if (options.log)
                logFrom(*recorder, QStringLiteral("pool:%1").arg(pool_->port(i)));
            poolRecorders_.push_back(std::move(recorder));
        }
        for (int i : options.refusingPool)
            pool_->setRefusing(i, true);
        // Pool answers follow the modem: they start on connectedToPlant and restart on hungUp, as
        // on the pty with a modem.
        for (int i = 0; i < pool_->size(); ++i) {
            auto answers = std::make_unique<ControllerAnswers>(pool_->controller(i), options.answers);
            connect(&pool_->modem(i), &HayesModem::connectedToPlant, answers.get(), &ControllerAnswers::connected);
            connect(&pool_->modem(i), &HayesModem::hungUp, answers.get(), &ControllerAnswers::restart);
            track(pool_->endpoint(i));
            poolAnswers_.push_back(std::move(answers));
            poolStreams_.push_back(streamsFor(pool_->controller(i), QStringLiteral("pool:%1").arg(pool_->port(i))));
            poolMaintenance_.push_back(
                maintenanceFor(pool_->controller(i), QStringLiteral("pool:%1").arg(pool_->port(i)), {}, false));
        }
        for (int i : options.silentPool) {
            // The modem is set refusing before a SilentPort is made on its port number; the
            // SilentPort constructor throws if that port cannot be bound.
            pool_->setRefusing(i, true);
            silentPorts_.push_back(std::make_unique<SilentPort>(pool_->port(i)));
        }
        for (int i = 0; i < pool_->size(); ++i)
            poolDownloads_.push_back(std::make_unique<DownloadPlayer>(pool_->controller(i), options.download));
    }
}

// Commands that have a fixed answer from the command line are handed to the receiver along with
// the controller.
std::unique_ptr<TransferReceiver> Simulator::transfersFor(SimController& controller) const
{
    // A fixed answer given for a command on the command line stays that command's answer.
    auto receiver = std::make_unique<TransferReceiver>(controller, options_.answers.answers.keys());
    receiver->script = options_.transfers;
    // A resume position or resume text given for transfers is kept; only when neither is set does
    // the one from the answers apply.
    if (!receiver->script.resumePosition && !receiver->script.resumeText)
        receiver->script.resumePosition = options_.answers.resumePosition;
    return receiver;
}

std::unique_ptr<StreamReceiver> Simulator::streamsFor(SimController& controller, const QString& where)
{
    auto receiver = std::make_unique<StreamReceiver>(controller);
    // A negative loadIdleMs leaves the receiver's own idle time in place.
    if (options_.loadIdleMs >= 0)
        receiver->idleMs = options_.loadIdleMs;
    StreamReceiver* r = receiver.get();
    // Logged whether or not logging is on; last() is the stream that just ended. An example is
    // "pty stream into X: 12 bytes, ended by Ctrl-D".
    connect(r, &StreamReceiver::streamEnded, this, [this, r, where] {
        const StreamReceiver::Stream& s = *r->last();
        Q_EMIT logLine(QStringLiteral("%1 stream into %2: %3 bytes, ended by %4")
                           .arg(where, QString::fromLatin1(s.target))
                           .arg(s.data.size())
                           .arg(s.end == StreamReceiver::End::CtrlD   ? QStringLiteral("Ctrl-D")
                                : s.end == StreamReceiver::End::Idle ? QStringLiteral("silence")
                                                                     : QStringLiteral("the end of the session")));
    });
    // Stray bytes are logged only with --log, one line per byte in readable form.
    if (options_.log)
        connect(r, &StreamReceiver::stray, this, [this, where](char byte) {
            Q_EMIT logLine(QStringLiteral("%1 stray %2").arg(where, Recorder::readable(QByteArray(1, byte))));
        });
    return receiver;
}

std::unique_ptr<MaintenanceReceiver> Simulator::maintenanceFor(SimController& controller, const QString& where,
                                                              MaintenanceReceiver::SpeedSource speed,
                                                              bool dropsOnReset)
{
    auto receiver = std::make_unique<MaintenanceReceiver>(controller, std::move(speed));
    // Only plants pass true, so only a plant's maintenance receiver gets the reset drop time.
    if (dropsOnReset)
        receiver->resetDropMs = options_.resetDropMs;
    // Without logging no handlers are connected, and the receiver still records its inputs and
    // speed commands.
    if (!options_.log)
        return receiver;
    MaintenanceReceiver* r = receiver.get();
    // Each ended parameter input is logged with every line's text and the speed it came at, then
    // the speed of the ending Ctrl-D.
    connect(r, &MaintenanceReceiver::paraInputEnded, this, [this, r, where] {
        const MaintenanceReceiver::ParaInput& p = r->paraInputs().last();
        QStringList lines;
        for (const MaintenanceReceiver::Line& l : p.lines)
            lines << QStringLiteral("\"%1\" at %2").arg(QString::fromLatin1(l.text)).arg(l.speed);
        Q_EMIT logLine(QStringLiteral("%1 parameter input %2, ended by Ctrl-D at %3")
                           .arg(where, lines.join(QStringLiteral(", ")))
                           .arg(p.end.speed));
    });
    connect(r, &MaintenanceReceiver::speedNoted, this, [this, r, where] {
        const MaintenanceReceiver::SpeedCommand& c = r->speedCommands().last();
        Q_EMIT logLine(QStringLiteral("%1 speed %2 asked, next byte at %3")
                           .arg(where, QString::fromLatin1(c.speed))
                           .arg(c.next.speed));
    });
    return receiver;
}

void Simulator::track(Endpoint& endpoint)
{
    // removeAll before append keeps each endpoint in the list once, at the back after each open,
    // so the list stays ordered by last open.
    connect(&endpoint, &Endpoint::opened, this, [this, ep = &endpoint] {
        opened_.removeAll(ep);
        opened_.append(ep);
    });
}

void Simulator::sendToNewest(const QByteArray& bytes)
{
    // Walks from the back, so the most recently opened endpoint that is still open gets the bytes;
    // when none is open the bytes go nowhere.
    for (auto it = opened_.crbegin(); it != opened_.crend(); ++it) {
        if ((*it)->isOpen()) {
            (*it)->send(bytes);
            return;
        }
    }
}

Simulator::~Simulator()
{
    // Only the link to this simulator's own pty: a simulator started later on the same path has made its own there
    // (the pty's name is this simulator's alone while it holds the pty, which it still does here).
    if (pty_ && !options_.ptyLink.isEmpty() && QFileInfo(options_.ptyLink).isSymLink()
        && QFile::symLinkTarget(options_.ptyLink) == pty_->slavePath())
        QFile::remove(options_.ptyLink);
}

void Simulator::answerVisualisation(SimController& controller)
{
    if (!options_.vis || options_.visSilent)
        return;
    const VisSite site = *options_.vis;
    const bool esc = options_.visEndEsc;
    // The counter is shared by every copy of the handler and lives as long as they do, so blocks
    // on one controller are numbered 1, 2, 3 across sessions; restart keeps handlers.
    auto count = std::make_shared<int>(0);
    controller.onKey('v', [site, esc, count](SimController& c, char) { c.send(visBlock(site, ++*count, esc)); });
}

void Simulator::logFrom(Recorder& recorder, const QString& where)
{
    connect(&recorder, &Recorder::recorded, this, [this, &recorder, where](const QByteArray& bytes) {
        // The time shown is that of the recorder's last entry, or 0 while it has none.
        const qint64 ms = recorder.entries().isEmpty() ? 0 : recorder.entries().last().ms;
        Q_EMIT logLine(QStringLiteral("%1 %2 ms %3").arg(where).arg(ms).arg(Recorder::readable(bytes)));
    });
}

QStringList Simulator::describe() const
{
    QStringList lines;
    if (pty_) {
        lines << QStringLiteral("pty %1%2").arg(pty_->slavePath(),
                                               ptyModem_ ? QStringLiteral(" (modem)") : QString());
        if (!options_.ptyLink.isEmpty())
            lines << QStringLiteral("pty-link %1").arg(options_.ptyLink);
    }
    for (const auto& plant : plants_)
        lines << QStringLiteral("plant 127.0.0.1:%1%2")
                     .arg(plant->endpoint.port())
                     .arg(options_.login ? QStringLiteral(" (login)") : QString());
    if (pool_)
        for (int i = 0; i < pool_->size(); ++i)
            lines << QStringLiteral("pool 127.0.0.1:%1%2")
                         .arg(pool_->port(i))
                         .arg(options_.silentPool.contains(i)       ? QStringLiteral(" (silent)")
                                  : options_.refusingPool.contains(i) ? QStringLiteral(" (refusing)")
                                                                      : QString());
    return lines;
}

} // namespace sim
