/*
 * Holds the controller's flash disk as a list of files and its job X, both changed by command
 * lines the controller hands over. Listings go back through the controller's send(), with each
 * counted and signalled; syncs are only counted. A job definition is parsed into a display job
 * when it is a copy, and otherwise only marks that some other job exists.
 */
#include "controller-sim/FlashDiskShell.h"

#include "controller-sim/SimController.h"

namespace sim {

FlashDiskShell::FlashDiskShell(SimController& controller, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , files_{{"BATRAM1", 32768}, {"BATRAM2", 32768}, {"DATEN", 96000}}
{
    connect(&controller_, &SimController::commandLine, this, &FlashDiskShell::commandLine);
}

QList<QByteArray> FlashDiskShell::fileNames() const
{
    QList<QByteArray> names;
    for (const File& f : files_)
        names << f.name;
    return names;
}

std::optional<FlashDiskShell::DisplayJob> FlashDiskShell::parseJob(const QByteArray& definition)
{
    // "copy ed.lcdxx1 > LCD.; ALL 60 SEC DURING 60 MIN X"
    const qsizetype semicolon = definition.indexOf(';');
    // Only the text before ';' is split. "copy ed.lcdxx1 > LCD." gives four words, so source
    // "ed.lcdxx1" and device "LCD."; any other word count, a first word other than "copy" in any
    // case, or a third word other than ">" gives nothing.
    const QList<QByteArray> words = definition.left(semicolon < 0 ? definition.size() : semicolon).simplified().split(' ');
    if (words.size() != 4 || words[0].toLower() != "copy" || words[2] != ">")
        return std::nullopt;
    DisplayJob job;
    job.source = words[1];
    job.device = words[3];
    if (semicolon >= 0) {
        QByteArray schedule = definition.mid(semicolon + 1).simplified();
        // The schedule ends with the job's name.
        const qsizetype last = schedule.lastIndexOf(' ');
        job.schedule = last < 0 ? schedule : schedule.left(last);
    }
    return job;
}

void FlashDiskShell::commandLine(const QByteArray& line)
{
    const QByteArray words = line.simplified();
    if (words.compare("dir h0.", Qt::CaseInsensitive) == 0) {
        QByteArray listing;
        for (const File& f : files_)
            listing += "h0." + f.name + QByteArray(12 - std::min<qsizetype>(11, f.name.size()), ' ')
                + QByteArray::number(f.size) + "\r\n";
        listing += QByteArray::number(files_.size()) + " Datei(en)\r\n";
        controller_.send(listing);
        ++listings_;
        Q_EMIT listed();
        return;
    }
    // The prefix and the name are compared with their case; a file found is removed without any
    // answer.
    if (words.startsWith("rm h0.")) {
        const QByteArray name = words.mid(6);
        for (qsizetype i = 0; i < files_.size(); ++i) {
            if (files_[i].name == name) {
                files_.removeAt(i);
                return;
            }
        }
        controller_.send("rm: h0." + name + " nicht gefunden\r\n");
        return;
    }
    if (words.compare("sync h0.", Qt::CaseInsensitive) == 0) {
        ++syncs_;
        return;
    }
    if (words == "UNLOAD X") {
        job_.reset();
        otherJob_ = false;
        Q_EMIT jobChanged();
        return;
    }
    // A new definition replaces job X in every case: when it is no copy, the display job becomes
    // empty and otherJob_ is set instead.
    if (words.startsWith("DEFINE.X--")) {
        job_ = parseJob(words.mid(10));
        otherJob_ = !job_;
        Q_EMIT jobChanged();
    }
}

} // namespace sim
