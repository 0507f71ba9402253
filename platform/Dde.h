#pragma once

#include "platform/DdeFrames.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace platform::dde {

// Text items that one program serves and another follows, addressed as application|topic|item, over local sockets
// that only the user's own processes reach.
//
// A server serves one item under its application's name; the socket is
// <dir>/kovar-dde-<uid>[-<KOVAR_DDE_NS>]-<application>, where <dir> is $XDG_RUNTIME_DIR or else the user's own folder
// kovar-dde-<uid> in the temp folder. That folder is made with mode 0700 and served in only while it belongs to the
// user and nobody else can write it; else the server says why on the standard error and serves nothing (another user
// could take its names there first). The socket file is created without group or other access, and both ends drop a
// peer of another user without a word. A stale socket file (its program died) is replaced; a name that a running
// program serves is never taken over.
//
// Nothing a peer sends or fails to read can hold a side up or make it hold more than about FrameReader::kMaxData: a
// frame whose count is above it is malformed, and a server drops a link whose program does not read while more than
// that (and one header) waits for it. Other links go on.
//
// A link follows an item: opening it delivers the item's current text (also the empty text), and from then on every
// change of the text. Writing the text an item already holds sends nothing, and a link raises a change only when the
// text differs from what it holds. Changes are delivered from the event loop, one at a time: while a handler runs
// (also when it waits and processes events), the next change of the same link waits for it.

// The socket path of `application` for the current user, or for the user `uid`.
QString socketPath(const QString& application);
QString socketPath(const QString& application, uid_t uid);
// The folder of the user `uid` in the temp folder, used without XDG_RUNTIME_DIR.
QString fallbackFolder(uid_t uid);

// Sends what every server still holds for its links; a program calls this before it ends.
void flushAll(int timeoutMs = 3000);

class Server : public QObject {
    Q_OBJECT
public:
    enum class ListenResult {
        Listening,
        NameInUse,
        Failed,
        UnsafeFolder, // the socket's folder is not the user's own, or others can write it
    };
    // Bytes that may wait for a link before it is dropped: one frame of the largest text.
    static constexpr qint64 kMaxQueued = FrameReader::kMaxData + FrameReader::kMaxHeader;

    Server(const QString& application, const QByteArray& topic, const QByteArray& item, QObject* parent = nullptr);
    ~Server() override;

    // Serves the item under the application's socket path (or the one set with setSocketPath).
    ListenResult listen();
    bool isListening() const { return listenFd_ >= 0; }
    // After UnsafeFolder: why, as a sentence that names the folder ("Der Ordner ... gehört einem anderen Benutzer.").
    QString unsafeFolderReason() const { return unsafeFolderReason_; }
    // Ends every link and removes the socket file.
    void close();
    // Serves at this path instead of the application's own (a test serving under another user's name).
    void setSocketPath(const QString& path) { path_ = path; }
    QString socketPath() const { return path_; }

    const QByteArray& text() const { return text_; }
    // A new text goes to every link; the text the item already holds sends nothing.
    void setText(const QByteArray& text);
    // Waits until everything written has left for the links, at most timeoutMs; false when something stayed.
    bool flush(int timeoutMs = 3000);
    int linkCount() const;

Q_SIGNALS:
    // A program linked to the item, or ended its link.
    void linkOpened();
    void linkClosed();

private:
    struct Client {
        QLocalSocket* socket = nullptr;
        FrameReader reader;
        bool answered = false; // its one request was answered
        bool linked = false;
    };
    void acceptPending();
    // Writes to a client; false when it was dropped for what waits for it.
    bool writeTo(QLocalSocket* socket, const QByteArray& bytes);
    void readClient(QLocalSocket* socket);
    void dropClient(QLocalSocket* socket);
    Client* clientOf(QLocalSocket* socket);

    QString application_;
    QByteArray topic_;
    QByteArray item_;
    QString path_;
    QByteArray text_;
    QString unsafeFolderReason_;
    int listenFd_ = -1;
    ino_t inode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QList<Client*> clients_;
};

class Link : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Opening, Open };

    Link(const QString& application, const QByteArray& topic, const QByteArray& item, QObject* parent = nullptr);
    ~Link() override;

    // One attempt to open the link; its outcome comes from the event loop as opened() or failed(). An open or opening
    // link is left as it is.
    void open();
    // Ends the link without a signal.
    void close();
    State state() const { return state_; }
    void setSocketPath(const QString& path) { path_ = path; }

    // The text the link holds; it stays when the link closes and is compared with the first text of the next opening.
    const QByteArray& text() const { return text_; }

Q_SIGNALS:
    void opened();
    // The attempt failed: nobody serves the name, the server is another user's, it refused the item, or it broke
    // the protocol.
    void failed();
    // An open link ended (the server went away or broke the protocol).
    void closed();
    void changed(const QByteArray& text);

private:
    // What waits to be delivered: a new text, or the end of the link.
    struct Event {
        bool end = false;
        QByteArray text;
    };
    void readServer();
    void lost();
    void postDelivery();
    void deliverNext();
    void fail();

    QString application_;
    QByteArray topic_;
    QByteArray item_;
    QString path_;
    State state_ = State::Closed;
    QPointer<QLocalSocket> socket_;
    FrameReader reader_;
    QByteArray text_;
    QList<Event> queue_;
    bool delivering_ = false;
    bool deliveryPosted_ = false;
};

} // namespace platform::dde
