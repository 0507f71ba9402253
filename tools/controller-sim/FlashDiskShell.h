#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace sim {

class SimController;

// The controller's shell commands for its flash disk "h0." and its display job, read with this side's own parsing:
// - "dir h0." lists the disk's files, one per line ("h0.BATRAM1" and its size), then "<n> Datei(en)";
// - "rm h0.<name>" removes a file (a missing one is reported, nothing changes);
// - "sync h0." (in any case) is counted;
// - "UNLOAD X" removes the job X, "DEFINE.X--<command>; <schedule> X" defines it anew; a job that copies a file to
//   the display ("copy ed.lcdxx1 > LCD." or "> AT.") is the display job, with its device and its file.
// The disk starts with BATRAM1, BATRAM2 and DATEN.
class FlashDiskShell : public QObject {
    Q_OBJECT
public:
    struct File {
        QByteArray name;
        int size = 0;
    };
    struct DisplayJob {
        QByteArray source;   // the file copied ("ed.lcdxx1")
        QByteArray device;   // "LCD." or "AT."
        QByteArray schedule; // "ALL 60 SEC DURING 60 MIN"
    };

    explicit FlashDiskShell(SimController& controller, QObject* parent = nullptr);

    const QList<File>& files() const { return files_; }
    QList<QByteArray> fileNames() const;
    void setFiles(const QList<File>& files) { files_ = files; }
    int syncs() const { return syncs_; }
    int listings() const { return listings_; }
    // The job X as it stands; nothing when none is defined.
    const std::optional<DisplayJob>& displayJob() const { return job_; }
    // A job X was defined that is not a display job.
    bool otherJob() const { return otherJob_; }

    // "copy <source> > <device>" of a job definition; nothing when the text is no such copy.
    static std::optional<DisplayJob> parseJob(const QByteArray& definition);

Q_SIGNALS:
    void listed();
    void jobChanged();

private:
    void commandLine(const QByteArray& line);

    SimController& controller_;
    QList<File> files_;
    int syncs_ = 0;
    int listings_ = 0;
    std::optional<DisplayJob> job_;
    bool otherJob_ = false;
};

} // namespace sim
