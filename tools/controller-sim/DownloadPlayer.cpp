/*
 * Simulates a plant's measurement download on the controller's line. "DUE3" and "DUE4" start a
 * handshake in which the init block goes out, repeated until the terminal answers "OK". The
 * terminal then sends a 32-byte range, and record blocks follow, each acknowledged with "OK" or
 * resent on "ER", closed by the marker '4' and a backspace. "DUE5" skips the init and the range.
 * All incoming bytes go through take(), a raw receiver whose state_ decides what each byte means.
 * Configured faults bend single blocks or answers, each either every time or once per download.
 */
#include "controller-sim/DownloadPlayer.h"

#include "controller-sim/SimController.h"

namespace sim {

namespace {

QByteArray twoDigits(int v)
{
    // For example, 7 gives "07"; the year is passed minus 2000, so 2024 gives "24".
    return QByteArray::number(v).rightJustified(2, '0');
}

} // namespace

// --- the plant's measurements and their blocks -----------------------------------------------------------------------

double DownloadPlant::value(const QDate& day, int quarter, int channel)
{
    // Example: channel 2, quarter 11, day 15 gives 20 + 1 + 3 × 0.25 = 21.75, and since (11 + 2) %
    // 13 is 0 the result is -21.75.
    const double v = channel * 10 + quarter % 10 + (day.day() % 4) * 0.25;
    return (quarter + channel) % 13 == 0 ? -v : v;
}

bool DownloadPlant::isMissing(const QDate&, int quarter, int channel) const
{
    // Only with `missing` set: quarter 2 and channel 1 give 7, so that field is missing.
    return missing && (quarter * 3 + channel) % 7 == 0;
}

QByteArray DownloadPlant::valueField(const QDate& day, int quarter, int channel) const
{
    if (isMissing(day, quarter, channel))
        return "   ***  ";
    // Two decimals with a comma, right-aligned in 8 columns: -21.75 becomes "  -21,75".
    QByteArray text = QByteArray::number(value(day, quarter, channel), 'f', 2);
    text.replace('.', ',');
    return text.rightJustified(8, ' ');
}

QByteArray DownloadPlant::unit(int channel) const
{
    static const char* const units[] = {"  bar", "   kW", "  kWh", "   \xf8" "C"};
    // Every unit is 5 bytes, and the channels cycle through the four: channel 1 is "   kW" and
    // channel 4 is "  bar".
    return units[channel % 4];
}

QByteArray DownloadPlant::name(int channel) const
{
    // Code page 437: \x81 is u-umlaut, \x84 a-umlaut, \x94 o-umlaut, \x99 O-umlaut, \x9a U-umlaut, \x8e A-umlaut.
    static const char* const plain[] = {"Kanal", "Vorlauf", "Leistung", "Druck", "Zaehler"};
    static const char* const withUmlauts[] = {"K\x81hlung", "R\x81" "cklauf", "W\x84rme", "\x99ltank", "\x9a" "berdruck"};
    // The table first, then the name in it: indexing the conditional's result straight away gave wrong names in the
    // build with -fsanitize=undefined.
    const char* const* const names = umlauts ? withUmlauts : plain;
    const QByteArray base(names[channel % 5]);
    // The name and number are padded or cut to 14 columns.
    return (base + ' ' + QByteArray::number(channel)).leftJustified(14, ' ', true);
}

QByteArray DownloadPlant::initBlock() const
{
    // The channel count is written twice, then every unit twice, then every name twice; countWidth
    // is 2 unless start() widened it.
    const QByteArray count = QByteArray::number(channels).rightJustified(countWidth, '0');
    QByteArray block = count + count;
    for (int k = 1; k <= channels; ++k)
        block += unit(k) + unit(k);
    for (int k = 1; k <= channels; ++k)
        block += name(k) + name(k);
    return block + marker('5');
}

QByteArray DownloadPlant::record(const QDate& day, int quarter) const
{
    QByteArray r = twoDigits(day.day()) + twoDigits(day.month()) + twoDigits(day.year() - 2000) + twoDigits(quarter);
    for (int k = 1; k <= channels; ++k)
        r += valueField(day, quarter, k);
    return r;
}

// --- the player -----------------------------------------------------------------------------------------------------

std::optional<DownloadPlayer::Fault> DownloadPlayer::faultNamed(const QString& name)
{
    // Maps the fault names given as text to faults; an unknown name gives nothing.
    static const QMap<QString, Fault> names = {
        {QStringLiteral("init-copy"), Fault::InitCopy},   {QStringLiteral("length+1"), Fault::LengthPlus},
        {QStringLiteral("length-1"), Fault::LengthMinus}, {QStringLiteral("blanks"), Fault::Blanks},
        {QStringLiteral("year"), Fault::Year},            {QStringLiteral("count"), Fault::Count},
        {QStringLiteral("d6-block"), Fault::D6WithBlock}, {QStringLiteral("last-d4"), Fault::LastBlockWithD4},
        {QStringLiteral("silence"), Fault::Silence},     {QStringLiteral("flood"), Fault::Flood},
    };
    const auto it = names.constFind(name);
    if (it == names.cend())
        return std::nullopt;
    return it.value();
}

DownloadPlayer::DownloadPlayer(SimController& controller, const Config& config, QObject* parent)
    : QObject(parent), controller_(controller), config_(config)
{
    for (const char* command : {"DUE3", "DUE4", "DUE5"}) {
        controller.setUnechoed(command);
        controller.onCommand(command, [this](SimController&, const QByteArray& line) {
            // "DUE3" and "DUE5" use one record per block and "DUE4" uses 16. Only "DUE5" sends at
            // once, without init or range.
            start(line != "DUE4", line == "DUE5");
        });
    }
    controller.addRawReceiver([this](SimController&, char byte) { return take(byte); });
    connect(&controller, &SimController::restarted, this, &DownloadPlayer::reset);
    initRetry_.setSingleShot(true);
    // The retry repeats the init every initRetryMs for as long as no answer has moved the state
    // past InitSent.
    connect(&initRetry_, &QTimer::timeout, this, [this] {
        if (state_ != State::InitSent)
            return;
        sendInit();
        initRetry_.start(config_.initRetryMs);
    });
}

void DownloadPlayer::reset()
{
    // Clears every counter and the received range log as well as the block state, both for a new
    // download and on a controller restart.
    initRetry_.stop();
    state_ = State::Idle;
    in_.clear();
    blocks_.clear();
    current_ = 0;
    usedOnce_.clear();
    initBlocksSent_ = blocksSent_ = answersOk_ = answersEr_ = backspaces_ = rangesRefused_ = 0;
    ranges_.clear();
}

bool DownloadPlayer::applies(Fault fault)
{
    // A fault listed with true applies on every call; with false it applies only on the first call
    // after reset(). So a once-fault is used up by whichever block first asks for it.
    const auto it = config_.faults.constFind(fault);
    if (it == config_.faults.cend())
        return false;
    if (it.value())
        return true;
    if (usedOnce_.value(fault))
        return false;
    usedOnce_[fault] = true;
    return true;
}

void DownloadPlayer::write(const QByteArray& bytes)
{
    Cut cut = controller_.output().defaultCut();
    if (!config_.cutAt.isEmpty() || config_.cutBetweenEscs) {
        QList<int> offsets = config_.cutAt;
        if (config_.cutBetweenEscs) {
            // Each cut falls between the two ESCs of an ESC ESC "D", and the offsets are merged
            // with cutAt and sorted.
            for (qsizetype at = bytes.indexOf("\x1b\x1b" "D"); at >= 0; at = bytes.indexOf("\x1b\x1b" "D", at + 1))
                offsets.append(int(at + 1));
        }
        std::sort(offsets.begin(), offsets.end());
        // The gap of the default cut is kept; only the positions change.
        cut = Cut::at(offsets, cut.gapMs);
    }
    controller_.send(bytes, cut);
}

void DownloadPlayer::start(bool quarterHours, bool atCall)
{
    reset();
    quarterHours_ = quarterHours;
    plant_ = config_.plant;
    // More than 99 channels need three digits for the count.
    if (plant_.channels > 99)
        plant_.countWidth = 3;
    if (atCall) {
        // Records at once, in quarter-hour blocks.
        QDate day = config_.due5From;
        int quarter = 1;
        for (int i = 0; i < config_.due5Records; ++i) {
            // Records run from quarter 1 of due5From onwards, one per block. For example, 100
            // records give all 96 quarters of the first day and quarters 1 to 4 of the next.
            blocks_.append({{day, quarter}});
            if (++quarter > 96) {
                quarter = 1;
                day = day.addDays(1);
            }
        }
        state_ = State::Blocks;
        controller_.output().pause(config_.gapMs);
        sendBlock();
        return;
    }
    state_ = State::InitSent;
    controller_.output().pause(config_.initDelayMs);
    sendInit();
    // The init waits behind the output pause, so the first retry is timed from the end of that
    // delay.
    initRetry_.start(config_.initDelayMs + config_.initRetryMs);
}

void DownloadPlayer::sendInit()
{
    QByteArray block = plant_.initBlock();
    if (applies(Fault::Count)) {
        const QByteArray count = QByteArray("999");
        // With the usual width of 2, four count bytes are replaced by six, so everything behind
        // them moves two places.
        block.replace(0, 2 * plant_.countWidth, count + count);
    }
    if (plant_.channels >= 1 && applies(Fault::InitCopy)) {
        // The copy of unit 1 with one letter in the other case.
        const qsizetype copy = 2 * plant_.countWidth + 5;
        for (qsizetype i = copy; i < copy + 5; ++i) {
            const char c = block.at(i);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                block[i] = char(c ^ 0x20);
                break;
            }
        }
    }
    ++initBlocksSent_;
    write(block);
}

std::optional<std::pair<QDate, QDate>> DownloadPlayer::parseRange(const QByteArray& range)
{
    // The range is six fields (day, month, year for the start, then for the end), each sent twice:
    // 2 × (2 + 2 + 4) × 2 = 32 bytes.
    if (range.size() != 32)
        return std::nullopt;
    static constexpr int widths[] = {2, 2, 4, 2, 2, 4};
    int values[6] = {};
    qsizetype at = 0;
    for (int i = 0; i < 6; ++i) {
        const QByteArray field = range.mid(at, widths[i]);
        // Each field must equal its copy that follows, or the range is refused.
        if (field != range.mid(at + widths[i], widths[i]))
            return std::nullopt;
        bool ok = false;
        values[i] = field.toInt(&ok);
        if (!ok)
            return std::nullopt;
        at += 2 * widths[i];
    }
    const QDate from(values[2], values[1], values[0]);
    const QDate to(values[5], values[4], values[3]);
    // Impossible dates and a start after the end are refused too.
    if (!from.isValid() || !to.isValid() || from > to)
        return std::nullopt;
    return std::pair(from, to);
}

void DownloadPlayer::rangeReceived(const QByteArray& range)
{
    ranges_.append(range);
    const std::optional<std::pair<QDate, QDate>> dates = parseRange(range);
    if (!dates) {
        // After a refusal the state stays at Range, so the terminal may send another range.
        ++rangesRefused_;
        write(DownloadPlant::marker('7'));
        return;
    }
    buildBlocks(dates->first, dates->second);
    state_ = State::Blocks;
    if (!blocks_.isEmpty() && applies(Fault::D6WithBlock)) {
        // The marker and the first half of the first block in one write.
        const QByteArray block = withFaults(blocks_.first());
        const qsizetype half = block.size() / 2;
        // This path sends the first block itself, so it counts it here instead of through
        // sendBlock().
        ++blocksSent_;
        write(DownloadPlant::marker('6') + block.left(half));
        controller_.output().pause(config_.gapMs);
        write(block.mid(half));
        return;
    }
    write(DownloadPlant::marker('6'));
    controller_.output().pause(config_.gapMs);
    if (applies(Fault::Flood)) {
        // Ten writes of 100,000 bytes of "0123456789…" give a million digits before the first
        // block.
        QByteArray digits(100 * 1000, '0');
        for (qsizetype i = 0; i < digits.size(); ++i)
            digits[i] = char('0' + i % 10);
        for (int i = 0; i < 10; ++i)
            write(digits);
    }
    sendBlock();
}

void DownloadPlayer::buildBlocks(const QDate& from, const QDate& to)
{
    blocks_.clear();
    current_ = 0;
    // Every day gives 96 blocks of one record, or 6 blocks of 16 records.
    const int perBlock = quarterHours_ ? 1 : 16;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        for (int q = 1; q <= 96; q += perBlock) {
            QList<std::pair<QDate, int>> records;
            for (int r = 0; r < perBlock; ++r)
                records.append({day, q + r});
            blocks_.append(records);
        }
    }
}

QByteArray DownloadPlayer::withFaults(const QList<std::pair<QDate, int>>& records)
{
    QByteArray block;
    const bool year = applies(Fault::Year);
    const bool blanks = applies(Fault::Blanks);
    for (qsizetype i = 0; i < records.size(); ++i) {
        QByteArray r = plant_.record(records[i].first, records[i].second);
        // The year digits are set to "99" in the only record of a one-record block, or in the
        // third record of a longer one.
        if (year && (records.size() == 1 || i == 2))
            r.replace(4, 2, "99");
        if (blanks && i == 0 && plant_.channels >= 1) {
            const int channel = plant_.channels >= 2 ? 2 : 1;
            // A record starts with 8 bytes of date and quarter, so channel k's field begins at 8 ×
            // k; channel 2 is blanked, or channel 1 when it is the only one.
            r.replace(8 * channel, 8, QByteArray(8, ' '));
        }
        block += r;
    }
    // LengthMinus is asked about only when LengthPlus does not apply, so a once-LengthMinus is not
    // used up on such a block.
    if (applies(Fault::LengthPlus))
        block += ' ';
    else if (applies(Fault::LengthMinus))
        block.chop(1);
    return block + DownloadPlant::marker('5');
}

void DownloadPlayer::sendBlock()
{
    // Past the last block nothing is sent; the end marker comes from blockAnswered().
    if (current_ >= blocks_.size())
        return;
    ++blocksSent_;
    // The block is rebuilt on every sending, so a resend after "ER" carries no once-fault that was
    // already used.
    const QByteArray block = withFaults(blocks_.at(current_));
    const bool last = current_ + 1 == blocks_.size();
    // The end marker rides with the last block, and the state moves to End before that block is
    // answered.
    if (last && applies(Fault::LastBlockWithD4)) {
        write(block + DownloadPlant::marker('4'));
        state_ = State::End;
        return;
    }
    write(block);
}

void DownloadPlayer::blockAnswered(bool ok)
{
    if (!ok) {
        // On "ER" the same block goes out again, and current_ does not move.
        sendBlock();
        return;
    }
    if (applies(Fault::Silence)) {
        // After an "OK" with this fault, Silent takes every later byte and sends nothing more.
        state_ = State::Silent;
        return;
    }
    ++current_;
    if (current_ < blocks_.size()) {
        sendBlock();
        return;
    }
    controller_.output().pause(config_.gapMs);
    write(DownloadPlant::marker('4'));
    state_ = State::End;
}

bool DownloadPlayer::take(char byte)
{
    // A new command line ends whatever download was going on.
    if (byte == '\x01' && state_ != State::Idle) {
        // Counters are kept and the byte is returned untaken, as in Idle and Done.
        initRetry_.stop();
        state_ = State::Idle;
        in_.clear();
        return false;
    }
    switch (state_) {
    case State::Idle:
    case State::Done:
        return false;
    case State::Silent:
        return true;
    case State::End:
        // The answer to a last block sent with the end marker may come first.
        if (byte == '\b') {
            ++backspaces_;
            state_ = State::Done;
            Q_EMIT done();
        } else {
            in_.append(byte);
            // An "OK" in End is only counted; only a backspace ends the download.
            if (in_.endsWith("OK")) {
                ++answersOk_;
                in_.clear();
            }
        }
        return true;
    case State::InitSent:
    case State::Blocks:
        in_.append(byte);
        if (in_.endsWith("OK") || in_.endsWith("ER")) {
            const bool ok = in_.endsWith("OK");
            in_.clear();
            ok ? ++answersOk_ : ++answersEr_;
            if (state_ == State::InitSent) {
                initRetry_.stop();
                if (ok) {
                    state_ = State::Range;
                } else {
                    // An "ER" to the init sends it again at once and restarts the retry time.
                    sendInit();
                    initRetry_.start(config_.initRetryMs);
                }
            } else {
                blockAnswered(ok);
            }
        } else if (in_.size() > 64) {
            // A long run without an answer is cut to its last byte, so an "O" and "K" split across
            // the cut still match.
            in_.remove(0, in_.size() - 1);
        }
        return true;
    case State::Range:
        in_.append(byte);
        // The terminal answers a D7 in some phases with an "ER" before the range.
        if (in_ == "ER") {
            ++answersEr_;
            in_.clear();
        }
        if (in_.size() == 32) {
            const QByteArray range = in_;
            in_.clear();
            rangeReceived(range);
        }
        return true;
    }
    return false;
}

} // namespace sim
