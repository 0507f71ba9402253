/*
 * Connects processes of one user over Unix stream sockets, whose names are built from the user id,
 * an optional namespace and the application. A Server first checks its folder and clears a stale
 * socket file, then binds. It accepts only peers that run as its own user, answers one ADVISE per
 * connection with an ACK and the current text, and then pushes each changed text as DATA. A Link
 * connects and sends ADVISE, and it becomes open on the matching ACK. It queues each DATA and the
 * final end and hands them out one per event-loop turn. FrameReader builds and parses the frames,
 * and every live Server sits in one list that flushAll walks.
 */
#include "platform/Dde.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::dde {

namespace {

// Each Server adds itself in its constructor and removes itself in its destructor, so flushAll
// only reaches live servers.
QList<Server*>& servers()
{
    static QList<Server*> list;
    return list;
}

// Only what is safe in a file name stays of the namespace; anything else becomes '_'.
QString cleanNamespace(const QString& ns)
{
    // Non-ASCII letters are replaced too: "Anlage 1/ä" becomes "Anlage_1__".
    QString out = ns;
    for (QChar& c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    return out;
}

bool socketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The zeroed sun_path must keep a terminating NUL, so a path that fills the whole array is
    // refused, as is an empty one.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// The user id of the process at the other end of a connected local socket; false when it cannot be told.
bool peerUid(int fd, uid_t& uid)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    uid = credentials.uid;
    return true;
}

bool isOwnUser(int fd)
{
    uid_t uid = 0;
    return peerUid(fd, uid) && uid == ::geteuid();
}

enum class Probe { Nobody, Live, Unknown };

// Whether a program answers at the socket path.
Probe probe(const sockaddr_un& address)
{
    // A non-blocking connect that succeeds or is in progress means something listens. Refused or
    // missing means a stale file, and any other error leaves it unknown. The probe connection is
    // closed at once.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Probe::Unknown;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc == 0 || error == EAGAIN || error == EINPROGRESS)
        return Probe::Live;
    if (error == ECONNREFUSED || error == ENOENT)
        return Probe::Nobody;
    return Probe::Unknown;
}

QLocalSocket* adopt(int fd, QObject* parent)
{
    auto* socket = new QLocalSocket(parent);
    // On failure the descriptor is closed here, so callers only check for null.
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return nullptr;
    }
    return socket;
}

bool useRuntimeDir()
{
    return !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
}

// The folder a socket is served in, made when it is the user's fallback folder: empty when it is a folder (not a link)
// of the user that nobody else can write, else why it is not, naming the folder.
QString folderProblem(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // Only the fallback folder is created, and an existing one is fine. lstat then checks it
    // without following a link.
    if (folder == fallbackFolder(::geteuid()) && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("Der Ordner %1 kann nicht angelegt werden (%2).")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0)
        return QStringLiteral("Der Ordner %1 kann nicht geprüft werden (%2).")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 ist eine Verknüpfung, kein Ordner.").arg(folder);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 ist kein Ordner.").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("Der Ordner %1 gehört einem anderen Benutzer.").arg(folder);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("Der Ordner %1 ist für andere Benutzer beschreibbar.").arg(folder);
    return {};
}

} // namespace

QString fallbackFolder(uid_t uid)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kovar-dde-%1").arg(uid));
}

QString socketPath(const QString& application, uid_t uid)
{
    // For uid 1000, no KOVAR_DDE_NS and application "App", the name is "kovar-dde-1000-App". With
    // namespace "t" it is "kovar-dde-1000-t-App".
    const QString dir = useRuntimeDir() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : fallbackFolder(uid);
    const QString ns = cleanNamespace(qEnvironmentVariable("KOVAR_DDE_NS"));
    QString name = QStringLiteral("kovar-dde-%1").arg(uid);
    if (!ns.isEmpty())
        name += u'-' + ns;
    name += u'-' + cleanNamespace(application);
    return QDir(dir).filePath(name);
}

QString socketPath(const QString& application)
{
    return socketPath(application, ::geteuid());
}

void flushAll(int timeoutMs)
{
    // One deadline for all servers: each gets what is left of it, never less than 0.
    const QDeadlineTimer deadline(timeoutMs);
    for (Server* server : servers())
        server->flush(int(std::max<qint64>(0, deadline.remainingTime())));
}

// --- Server ----------------------------------------------------------------------------------------------------

Server::Server(const QString& application, const QByteArray& topic, const QByteArray& item, QObject* parent)
    : QObject(parent), application_(application), topic_(topic), item_(item)
{
    servers().append(this);
}

Server::~Server()
{
    close();
    servers().removeAll(this);
}

Server::ListenResult Server::listen()
{
    // A second call while listening changes nothing.
    if (listenFd_ >= 0)
        return ListenResult::Listening;
    // Computed once and kept, so close() unlinks the same path even if the environment changes
    // later.
    if (path_.isEmpty())
        path_ = dde::socketPath(application_);
    sockaddr_un address;
    if (!socketAddress(path_, address))
        return ListenResult::Failed;
    // In the temp folder another user could be first: only a folder of the user's own is served in.
    unsafeFolderReason_.clear();
    // The runtime directory is used as it is, without the folder checks.
    if (!useRuntimeDir()) {
        unsafeFolderReason_ = folderProblem(QFileInfo(path_).path());
        if (!unsafeFolderReason_.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Lokale Verbindung: %1 %2 wird nicht angeboten.")
                                        .arg(unsafeFolderReason_, application_);
            return ListenResult::UnsafeFolder;
        }
    }

    struct stat existing = {};
    if (::lstat(address.sun_path, &existing) == 0) {
        // Only a socket file is ours to judge; a program that still answers there keeps its name.
        if (!S_ISSOCK(existing.st_mode))
            return ListenResult::Failed;
        switch (probe(address)) {
        case Probe::Live:
            return ListenResult::NameInUse;
        case Probe::Unknown:
            return ListenResult::Failed;
        case Probe::Nobody:
            // The socket file is stale, so it is removed. ENOENT is accepted because it may have
            // vanished since the probe.
            if (::unlink(address.sun_path) != 0 && errno != ENOENT)
                return ListenResult::Failed;
            break;
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ListenResult::Failed;
    // The file is born without group or other access: there is no moment in which a stranger could connect.
    const mode_t previous = ::umask(077);
    const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::umask(previous);
    if (rc != 0) {
        ::close(fd);
        // EADDRINUSE means another program bound the name between the probe and this bind.
        return error == EADDRINUSE ? ListenResult::NameInUse : ListenResult::Failed;
    }
    struct stat bound = {};
    // The lstat records the inode that close() compares against. On any failure here the fresh
    // file is removed again.
    if (::chmod(address.sun_path, 0600) != 0 || ::lstat(address.sun_path, &bound) != 0 || ::listen(fd, 32) != 0) {
        ::unlink(address.sun_path);
        ::close(fd);
        return ListenResult::Failed;
    }
    listenFd_ = fd;
    inode_ = bound.st_ino;
    // The notifier fires acceptPending whenever the listening socket has connections waiting.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Server::acceptPending);
    return ListenResult::Listening;
}

void Server::close()
{
    // The list is copied and cleared first. Each socket is detached from this server before abort,
    // so its disconnected signal cannot reach dropClient for a deleted Client.
    const QList<Client*> clients = clients_;
    clients_.clear();
    for (Client* c : clients) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
        delete c;
    }
    // Clients are dropped even when the server is not listening.
    if (listenFd_ < 0)
        return;
    delete notifier_;
    notifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    // The file is removed only while it is still the one this server made.
    sockaddr_un address;
    struct stat st = {};
    if (socketAddress(path_, address) && ::lstat(address.sun_path, &st) == 0 && st.st_ino == inode_)
        ::unlink(address.sun_path);
}

void Server::acceptPending()
{
    for (;;) {
        // Drains every pending connection. The non-blocking accept returns -1 once none is left,
        // and also on any error, which ends the loop.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // A process of another user is dropped without a word.
        if (!isOwnUser(fd)) {
            ::close(fd);
            continue;
        }
        // adopt() has already closed the descriptor when it fails.
        QLocalSocket* socket = adopt(fd, this);
        if (!socket)
            continue;
        auto* client = new Client;
        client->socket = socket;
        clients_.append(client);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropClient(socket); });
        // Bytes already buffered before the readyRead connection are read at once rather than
        // waiting for another signal.
        if (socket->bytesAvailable() > 0)
            readClient(socket);
    }
}

Server::Client* Server::clientOf(QLocalSocket* socket)
{
    for (Client* c : clients_)
        if (c->socket == socket)
            return c;
    return nullptr;
}

void Server::readClient(QLocalSocket* socket)
{
    Client* client = clientOf(socket);
    // Null when the socket was already dropped and a late signal still arrives.
    if (!client)
        return;
    QList<Frame> frames;
    const bool ok = client->reader.feed(socket->readAll(), frames);
    // One request per connection: an ADVISE, and nothing after it.
    if (!ok || frames.size() > 1 || (!frames.isEmpty() && (client->answered || frames[0].kind != Frame::Kind::Advise))) {
        dropClient(socket);
        return;
    }
    if (frames.isEmpty())
        return;
    const Frame& request = frames[0];
    // A wrong topic or item gets a NACK. Marking the client answered makes any further frame drop
    // it, and the graceful disconnect lets the disconnected signal remove it.
    if (request.topic != topic_ || request.item != item_) {
        socket->write(FrameReader::encode({Frame::Kind::Nack, request.topic, request.item, {}}));
        client->answered = true;
        socket->disconnectFromServer();
        return;
    }
    // Linked is set before writing, so setText includes this client. If either write drops it,
    // linkOpened is not emitted.
    client->answered = true;
    client->linked = true;
    if (!writeTo(socket, FrameReader::encode({Frame::Kind::Ack, topic_, item_, {}}))
        || !writeTo(socket, FrameReader::encode({Frame::Kind::Data, topic_, item_, text_})))
        return;
    Q_EMIT linkOpened();
}

bool Server::writeTo(QLocalSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    // A program that does not read any more is not kept waiting for, and what waits for it does not grow.
    if (socket->bytesToWrite() <= kMaxQueued)
        return true;
    // kMaxQueued is checked after each write. A client that lets output pile up past it is dropped
    // rather than buffered further.
    dropClient(socket);
    return false;
}

void Server::dropClient(QLocalSocket* socket)
{
    Client* client = clientOf(socket);
    if (!client)
        return;
    // Removed from the list before deletion, so clientOf no longer finds it. linkClosed is emitted
    // only for a client that had completed an ADVISE.
    clients_.removeAll(client);
    const bool wasLinked = client->linked;
    delete client;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (wasLinked)
        Q_EMIT linkClosed();
}

void Server::setText(const QByteArray& text)
{
    // An unchanged text sends nothing.
    if (text == text_)
        return;
    text_ = text;
    QByteArray frame;
    // A copy: a client may be dropped on the way.
    const QList<Client*> clients = clients_;
    for (Client* c : clients) {
        // Dropped clients are deleted, so list membership is checked before c is touched.
        if (!clients_.contains(c) || !c->linked || c->socket->state() != QLocalSocket::ConnectedState)
            continue;
        // Encoded lazily, once, and shared by all linked clients; it is never encoded when no
        // client is linked.
        if (frame.isEmpty())
            frame = FrameReader::encode({Frame::Kind::Data, topic_, item_, text_});
        writeTo(c->socket, frame);
    }
}

// Waits on each client in turn under one deadline. The result is true only if every client's queue
// is empty afterwards, and true when there are no clients.
bool Server::flush(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    bool all = true;
    for (Client* c : clients_) {
        QLocalSocket* s = c->socket;
        while (s->state() == QLocalSocket::ConnectedState && s->bytesToWrite() > 0) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0 || !s->waitForBytesWritten(int(left)))
                break;
        }
        all = all && s->bytesToWrite() == 0;
    }
    return all;
}

// Counts only clients that completed an ADVISE; answered-but-NACKed ones are not included.
int Server::linkCount() const
{
    int n = 0;
    for (const Client* c : clients_)
        n += c->linked ? 1 : 0;
    return n;
}

// --- Link ------------------------------------------------------------------------------------------------------

Link::Link(const QString& application, const QByteArray& topic, const QByteArray& item, QObject* parent)
    : QObject(parent), application_(application), topic_(topic), item_(item)
{
}

Link::~Link()
{
    close();
}

void Link::open()
{
    // Only a closed link opens; while opening or open the call is ignored.
    if (state_ != State::Closed)
        return;
    state_ = State::Opening;
    // A fresh reader, so partial bytes from an earlier connection cannot mix into this one.
    reader_ = FrameReader();
    const QString path = path_.isEmpty() ? dde::socketPath(application_) : path_;
    sockaddr_un address;
    // Any connect that does not complete at once counts as a failed attempt.
    const int fd = socketAddress(path, address) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (fd < 0) {
        fail();
        return;
    }
    // A server of another user under our name is not talked to.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !isOwnUser(fd)) {
        ::close(fd);
        fail();
        return;
    }
    QLocalSocket* socket = adopt(fd, this);
    if (!socket) {
        fail();
        return;
    }
    socket_ = socket;
    connect(socket, &QLocalSocket::readyRead, this, &Link::readServer);
    connect(socket, &QLocalSocket::disconnected, this, &Link::lost);
    // The state stays Opening until the server's ACK arrives in readServer.
    socket->write(FrameReader::encode({Frame::Kind::Advise, topic_, item_, {}}));
}

void Link::close()
{
    // Pending events are discarded and no closed() is emitted. A delivery already posted then
    // finds an empty queue.
    state_ = State::Closed;
    queue_.clear();
    if (QLocalSocket* s = socket_) {
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void Link::fail()
{
    close();
    // The outcome of an attempt always comes from the event loop, never from inside open().
    QMetaObject::invokeMethod(this, &Link::failed, Qt::QueuedConnection);
}

void Link::readServer()
{
    QLocalSocket* socket = socket_;
    if (!socket)
        return;
    QList<Frame> frames;
    const bool ok = reader_.feed(socket->readAll(), frames);
    // Handlers of opened() may delete the link or close and reopen it. The pointer and the socket
    // check stop the loop in either case.
    QPointer<Link> alive(this);
    for (const Frame& f : frames) {
        if (!alive || socket_ != socket)
            return;
        const bool ours = f.topic == topic_ && f.item == item_;
        // While opening, the first frame must be the ACK for this topic and item; a NACK or
        // anything else fails the attempt.
        if (state_ == State::Opening) {
            if (f.kind == Frame::Kind::Ack && ours) {
                state_ = State::Open;
                Q_EMIT opened();
            } else {
                fail();
                return;
            }
        } else if (f.kind == Frame::Kind::Data && ours) {
            // Queued rather than emitted here, so changed() always comes from the event loop in
            // arrival order.
            queue_.append(Event{false, f.data});
            postDelivery();
        } else {
            lost();
            return;
        }
    }
    // A parse error still counts after the valid frames before it were handled.
    if (!ok && alive && socket_ == socket) {
        if (state_ == State::Opening)
            fail();
        else
            lost();
    }
}

void Link::lost()
{
    QLocalSocket* socket = socket_;
    if (!socket)
        return;
    if (state_ == State::Opening) {
        // An ACK may have arrived just before the disconnect, so it is read first. Only if the
        // link is still opening on this socket does it fail.
        if (socket->bytesAvailable() > 0)
            readServer();
        if (state_ == State::Opening && socket_ == socket)
            fail();
        return;
    }
    // What arrived before the end is still delivered, then the end.
    if (socket->bytesAvailable() > 0 && state_ == State::Open) {
        readServer();
        if (socket_ != socket)
            return;
    }
    // The end is queued after any DATA read above, so closed() follows the last changed().
    state_ = State::Closed;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    queue_.append(Event{true, {}});
    postDelivery();
}

void Link::postDelivery()
{
    // At most one queued deliverNext is outstanding at a time.
    if (deliveryPosted_)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(this, &Link::deliverNext, Qt::QueuedConnection);
}

void Link::deliverNext()
{
    deliveryPosted_ = false;
    // If a handler runs a nested event loop, a delivery arriving meanwhile returns here. The outer
    // one reposts for the rest of the queue afterwards.
    if (delivering_ || queue_.isEmpty())
        return;
    const Event e = queue_.takeFirst();
    delivering_ = true;
    QPointer<Link> alive(this);
    if (e.end)
        Q_EMIT closed();
    else if (e.text != text_) {
        text_ = e.text;
        Q_EMIT changed(text_);
    }
    // The link was deleted by a handler, so no member may be touched.
    if (!alive)
        return;
    delivering_ = false;
    // One event per event-loop turn; the next one is posted rather than delivered in this call.
    if (!queue_.isEmpty())
        postDelivery();
}

} // namespace platform::dde
