/*
 * Builds the byte entries of the automatic collection's run log and appends them to its file.
 * append() reads the on-switch and the stored path on every call, so it writes nothing once the
 * log is off or has no path. create() and append() both append, so a same-minute run continues an
 * existing file. Any write failure switches the log off and sends one report through the reporter
 * slot that setFailureReporter() fills.
 */
#include "shared/CollectionRunLog.h"

#include "shared/AppendFile.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

namespace kovar::CollectionRunLog {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kBlankLines = QByteArrayLiteral("\r\n\r\n");

// A function-local static, so the slot exists before any caller sets it.
std::function<void(const QString&)>& reporter()
{
    static std::function<void(const QString&)> slot;
    return slot;
}

// The run goes on without its log: the log is off, and the user is told once.
void failed(const QString& storedPath, const QString& reason)
{
    // From here on append() returns false at once until autoCollectLogOn is set again, so one
    // failure gives one report.
    moduleState().autoCollectLogOn = false;
    if (reporter())
        reporter()(QStringLiteral("Logdatei kann nicht geschrieben werden: %1 (%2)").arg(storedPath, reason));
}

// Example for runStart(): 44 '*', CR LF, "hh:mm:ss Start automatische Datenabholung  ", CR LF, 44
// '*', CR LF, then CR LF CR LF.
QByteArray framed(char rule, const QByteArray& text)
{
    const QByteArray line(44, rule);
    return line + kCrLf + time() + text + kCrLf + line + kCrLf + kBlankLines;
}

} // namespace

void setFailureReporter(std::function<void(const QString& line)> r)
{
    reporter() = std::move(r);
}

bool append(const QByteArray& bytes)
{
    if (!moduleState().autoCollectLogOn)
        return false;
    const QString stored = settings().network.autoCollectLogPath.toString();
    // An empty stored path writes nothing and is not reported as a failure.
    if (stored.isEmpty())
        return false;
    QString reason;
    // The file is written at the host form of the stored path. The report names the path as
    // stored.
    if (appendToFile(platform::hostPath(stored), bytes, &reason))
        return true;
    failed(stored, reason);
    return false;
}

bool create(const QString& storedPath, const QByteArray& runStamp)
{
    // Two runs armed in the same minute share a name: the newer run's log follows the older one's, which stays whole.
    QString reason;
    // create() does not look at autoCollectLogOn. It writes even while the log is off, and it
    // reports its own failure.
    if (appendToFile(platform::hostPath(storedPath), creation(runStamp), &reason))
        return true;
    failed(storedPath, reason);
    return false;
}

QByteArray stamp(const QDateTime& moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    auto two = [](int v) { return platform::formatNumber(v, QStringLiteral("00")).toLatin1(); };
    return two(d.year() - 2000) + two(d.month()) + two(d.day()) + '_' + two(t.hour()) + two(t.minute());
}

QString pathFor(const QDateTime& moment)
{
    // kFolder already ends in "\log", so 5 March 2024, 14:07 gives
    // "…\Viertelstundendaten\log\log240305_1407.txt".
    return kFolder + QStringLiteral("\\log") + QString::fromLatin1(stamp(moment)) + QStringLiteral(".txt");
}

QByteArray time()
{
    return platform::Clock::now().time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
}

QByteArray entry(const QByteArray& text)
{
    return time() + text + kCrLf + kBlankLines;
}

QByteArray terminalLine(const QByteArray& text)
{
    // Uses bare CR on both sides and no LF, unlike the file entries.
    return '\r' + time() + text + '\r';
}

QByteArray creation(const QByteArray& runStamp)
{
    return kCrLf + "Manueller Start " + runStamp + kCrLf;
}

QByteArray resume(const QByteArray& runStamp, int walkIndex)
{
    // The walk index is padded to four digits: 7 gives "_Nr0007". The blank lines on both sides
    // set the resumed part apart from what came before.
    return kBlankLines + "Automatischer Start " + runStamp + "_Nr"
           + platform::formatNumber(walkIndex, QStringLiteral("0000")).toLatin1() + kCrLf + kBlankLines;
}

QByteArray runStart()
{
    return framed('*', " Start automatische Datenabholung  ");
}

QByteArray entryChosen(const QByteArray& name)
{
    // Unlike entry(), this line starts with a dashed rule of 44 characters.
    return QByteArray(44, '-') + kCrLf + time() + " lade Datei von:  " + name + kCrLf + kBlankLines;
}

QByteArray archiveMissing()
{
    return entry(" DATEI EXISTIERT NICHT!!!");
}

QByteArray dial()
{
    return entry(" Anwahl:  ");
}

QByteArray connectLine()
{
    // The blank lines come before the time here, and only one CR LF follows.
    return kBlankLines + time() + " CONNECT  " + kCrLf;
}

QByteArray noConnect()
{
    return entry(" KEIN CONNECT");
}

QByteArray downloadStart()
{
    return entry(" starte Download");
}

QByteArray downloadDone(qint64 newRecords, const QByteArray& fileNumber)
{
    return entry(" FERTIG! " + QByteArray::number(newRecords) + " neue 1/4h-Daten   " + fileNumber);
}

QByteArray downloadTimeout(const QByteArray& fileNumber)
{
    return entry(" ABBRUCH (Timeout)   " + fileNumber);
}

QByteArray runEnd()
{
    return framed('*', " Ende automatische Datenabholung  ");
}

} // namespace kovar::CollectionRunLog
