// Local item links: the frame format, and servers and links across processes (kovar-dde-peer).
#include "support/DdeNamespace.h"
#include "support/DdePeer.h"
#include "support/WaitUntil.h"

#include "platform/Dde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::dde::Frame;
using platform::dde::FrameReader;
using platform::dde::Link;
using platform::dde::Server;
using kovartest::DdePeer;
using kovartest::ScopedDdeNamespace;
using kovartest::waitUntil;

namespace {

// --- frames ------------------------------------------------------------------------------------------------------

TEST(DdeFrames, EveryFrameSurvivesBeingCutAtEveryByte)
{
    // The payload holds every byte value and then text shaped like a DATA header. A reader that
    // looked for line ends or keywords inside a payload, instead of taking the counted bytes,
    // would split it into extra or broken frames.
    QByteArray payload;
    for (int i = 0; i < 256; ++i)
        payload.append(char(i));
    payload += "\nDATA x y 3\n";
    // Each frame kind appears, Data both empty and with the payload, and the shortest names one
    // letter long, all encoded back to back into one stream.
    const QList<Frame> frames = {
        {Frame::Kind::Advise, "frmTerminal", "txttovis", {}},
        {Frame::Kind::Ack, "frmTerminal", "txttovis", {}},
        {Frame::Kind::Data, "frmTerminal", "txttovis", {}},
        {Frame::Kind::Data, "frmTerminal", "txttovis", payload},
        {Frame::Kind::Nack, "a", "b", {}},
    };
    QByteArray stream;
    for (const Frame& f : frames)
        stream += FrameReader::encode(f);
    // The cut runs from 0 to the full size inclusive. At 0 the first feed is empty; at the end the
    // second one is. Every point in between splits a header, a count or a payload. Both feeds must
    // succeed and together yield exactly the original list, in order.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        QList<Frame> got;
        ASSERT_TRUE(reader.feed(stream.left(cut), got));
        ASSERT_TRUE(reader.feed(stream.mid(cut), got));
        ASSERT_EQ(got, frames) << "cut at " << cut;
    }
}

TEST(DdeFrames, MalformedHeadersFailForGood)
{
    // Each entry breaks exactly one rule of the header line. The last is a header longer than
    // kMaxHeader with no LF, which fails before any line end is seen.
    const QList<QByteArray> malformed = {
        "HELLO a b\n",        // unknown keyword
        "ADVISE a\n",         // a name missing
        "ADVISE a b c\n",     // one too many
        "ADVISE  a b\n",      // empty name
        "ADVISE a b\r\n",     // CR belongs to no name
        "DATA a b\n",         // no count
        "DATA a b -1\n",      // a sign
        "DATA a b 0x10\n",    // not decimal
        "DATA a b 05\n",      // a leading zero
        "DATA a b 1234567890123456\n", // 16 digits
        "DATA a b " + QByteArray::number(FrameReader::kMaxData + 1) + "\n", // above any item
        "ACK a b 3\n",        // a count where none belongs
        "ADVISE " + QByteArray(256, 'n') + " b\n",
        QByteArray(FrameReader::kMaxHeader + 1, 'A'), // no LF in time
    };
    for (const QByteArray& bad : malformed) {
        // A fresh reader for each input, so one failure cannot mask another.
        FrameReader reader;
        QList<Frame> got;
        EXPECT_FALSE(reader.feed(bad, got)) << bad.left(40).constData();
        EXPECT_TRUE(got.isEmpty());
        // A failed reader stays failed. Even a well-formed ACK frame is refused and adds nothing
        // to the output list.
        EXPECT_FALSE(reader.feed("ACK a b\n", got)) << "a failed reader takes nothing more";
        EXPECT_TRUE(got.isEmpty());
    }
    FrameReader atLimit;
    QList<Frame> got;
    // The limit is inclusive. A count of exactly kMaxData is accepted while kMaxData + 1 fails. No
    // payload follows here, so the call succeeds without producing a frame yet.
    EXPECT_TRUE(atLimit.feed("DATA a b " + QByteArray::number(FrameReader::kMaxData) + "\n", got));
}

// --- links -------------------------------------------------------------------------------------------------------

// Records every change of a link, and whether one came while a handler was still running.
struct Follower {
    explicit Follower(Link& link)
    {
        // All changes of the link pass through this one handler, so the flags below see every
        // delivery.
        QObject::connect(&link, &Link::changed, [this](const QByteArray& text) {
            // Set once a change arrives while an earlier call is still inside this handler, and
            // never cleared again.
            nestedDelivery = nestedDelivery || inHandler;
            inHandler = true;
            changes.append(text);
            if (whileHandling) {
                // A handler that waits with events running, while more changes come in.
                const auto during = std::exchange(whileHandling, nullptr);
                during();
                // A predicate that never holds makes waitUntil simply let events run for 300 ms.
                // Changes queued by the call above then get the chance to arrive while this
                // handler is still marked as running.
                waitUntil([] { return false; }, 300);
            }
            inHandler = false;
        });
        QObject::connect(&link, &Link::opened, [this] { ++opened; });
        QObject::connect(&link, &Link::failed, [this] { ++failed; });
        QObject::connect(&link, &Link::closed, [this] { ++closed; });
    }
    // Texts in the order the link reported them.
    QList<QByteArray> changes;
    int opened = 0;
    int failed = 0;
    int closed = 0;
    std::function<void()> whileHandling;
    bool inHandler = false;
    bool nestedDelivery = false;
};

class DdeLinkTest : public ::testing::Test {
protected:
    // Declared before the link, so the link is made inside the scoped namespace and gone before
    // the namespace ends. The follower comes last because it connects to the link.
    ScopedDdeNamespace ns;
    Link link{QStringLiteral("app"), "topic", "item"};
    Follower follower{link};
};

// A raw client that speaks the frames itself, to see what goes over the wire.
struct WireClient {
    // The connect is asynchronous. Every chunk that arrives goes into this client's own reader,
    // and the result of feed is ignored, so after a protocol error the frame list simply stops
    // growing.
    explicit WireClient(const QString& path)
    {
        socket.connectToServer(path);
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { reader.feed(socket.readAll(), frames); });
    }
    bool advise(const QByteArray& topic = "topic", const QByteArray& item = "item")
    {
        // Waits up to 5 s for the connection. On a timeout nothing is written and the caller's
        // assertion fails.
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(FrameReader::encode({Frame::Kind::Advise, topic, item, {}}));
        return true;
    }
    QLocalSocket socket;
    FrameReader reader;
    QList<Frame> frames;
};

// A Data frame for the fixed topic and item that the tests use throughout.
Frame data(const QByteArray& text)
{
    return {Frame::Kind::Data, "topic", "item", text};
}

TEST_F(DdeLinkTest, UnchangedWriteSendsNothing)
{
    DdePeer peer;
    peer.serve();
    ASSERT_TRUE(peer.waitFor("listening"));
    WireClient wire(platform::dde::socketPath(QStringLiteral("app")));
    ASSERT_TRUE(wire.advise());
    ASSERT_TRUE(peer.waitFor("linked"));
    peer.set("A");
    peer.set("A");
    peer.set("B");
    // Four frames are expected: the Ack, the text current when the link opened (still empty), A,
    // and B. The second A must send nothing.
    ASSERT_TRUE(waitUntil([&] { return wire.frames.size() >= 4; }));
    // Let events run 100 ms longer, so a late fifth frame would show up in the comparison.
    waitUntil([] { return false; }, 100);
    const QList<Frame> expected = {{Frame::Kind::Ack, "topic", "item", {}}, data(""), data("A"), data("B")};
    EXPECT_EQ(wire.frames, expected);
}

TEST_F(DdeLinkTest, OpeningDeliversTheCurrentTextEmptyOrNotSoAStaleTextSwallowsNothing)
{
    {
        DdePeer first;
        first.serve();
        ASSERT_TRUE(first.waitFor("listening"));
        // The text is set before the link opens, so it can only reach the follower as part of
        // opening.
        first.set("neuanf");
        link.open();
        ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 1; }));
        first.command("quit");
        ASSERT_TRUE(waitUntil([&] { return follower.closed == 1; }));
    }
    // Checked after the server quit and the link closed.
    EXPECT_EQ(link.text(), QByteArray("neuanf")) << "a closed link keeps its text";

    DdePeer second;
    second.serve();
    ASSERT_TRUE(second.waitFor("listening"));
    link.open();
    // The second server never set a text, so opening delivers "" as the second change. Had the
    // link skipped it and kept "neuanf", the server's "neuanf" below would count as unchanged and
    // be swallowed. The expected list is "neuanf", "", "neuanf".
    ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 2; }));
    second.set("neuanf");
    ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 3; }));
    EXPECT_EQ(follower.changes, (QList<QByteArray>{"neuanf", "", "neuanf"}));
    EXPECT_EQ(follower.opened, 2);
}

TEST_F(DdeLinkTest, ChangesKeepTheirOrderOneAtATimeWhileHandlersWait)
{
    DdePeer peer;
    peer.serve();
    ASSERT_TRUE(peer.waitFor("listening"));
    link.open();
    ASSERT_TRUE(peer.waitFor("linked"));
    ASSERT_TRUE(waitUntil([&] { return follower.opened == 1; }));
    // These three texts are set from inside the handler for "neuanf". They must still arrive one
    // at a time, after it returns, in the order they were set.
    follower.whileHandling = [&] {
        for (const QByteArray& text : {QByteArray(), QByteArray("ENDE"), QByteArray()})
            peer.set(text);
    };
    peer.set("neuanf");
    ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 4; }));
    EXPECT_EQ(follower.changes, (QList<QByteArray>{"neuanf", "", "ENDE", ""}));
    EXPECT_FALSE(follower.nestedDelivery) << "a change came while the previous handler was still running";
}

TEST_F(DdeLinkTest, HundredKilobytesOfEveryByteValueArriveWhole)
{
    DdePeer peer;
    peer.serve();
    ASSERT_TRUE(peer.waitFor("listening"));
    link.open();
    ASSERT_TRUE(waitUntil([&] { return follower.opened == 1; }));
    QByteArray big(100 * 1024, '\0');
    // Since 7 and 256 share no factor, i * 7 % 256 takes all 256 values in every run of 256 bytes.
    // For example i = 37 gives 259 % 256 = 3.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 256);
    peer.set(big);
    ASSERT_TRUE(waitUntil([&] { return !follower.changes.isEmpty(); }));
    // Exactly one change: the text arrives whole, not in pieces.
    ASSERT_EQ(follower.changes.size(), 1);
    EXPECT_EQ(follower.changes[0], big);
}

TEST_F(DdeLinkTest, TextWrittenJustBeforeTheProgramEndsArrives)
{
    DdePeer peer;
    peer.serve();
    ASSERT_TRUE(peer.waitFor("listening"));
    link.open();
    ASSERT_TRUE(peer.waitFor("linked"));
    // The text goes to the peer hex-encoded as the command's argument. The peer then sets it and
    // ends.
    peer.command("set-exit " + QByteArray("ENDE").toHex());
    ASSERT_TRUE(peer.process().waitForFinished(10000));
    EXPECT_EQ(peer.process().exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return follower.closed == 1; }));
    // Checked once the link has closed: the last text got out before the peer's connection went.
    EXPECT_EQ(follower.changes, (QList<QByteArray>{"ENDE"}));
}

TEST_F(DdeLinkTest, SocketFileHasNoGroupOrOtherAccess)
{
    Server server(QStringLiteral("app"), "topic", "item");
    ASSERT_EQ(server.listen(), Server::ListenResult::Listening);
    struct stat st = {};
    // lstat, so a symlink at the path would not pass as the socket itself.
    ASSERT_EQ(::lstat(QFile::encodeName(server.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No group or other permission bits are set at all; the mode prints in octal on failure.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    server.close();
    EXPECT_FALSE(QFileInfo::exists(server.socketPath())) << "closing removes the socket file";
}

TEST_F(DdeLinkTest, NamespacesDoNotMeet)
{
    DdePeer peer;
    // The peer serves under namespace "a-<pid>", set through its environment. The pid keeps
    // concurrent test runs apart.
    peer.serve({}, {QStringLiteral("KOVAR_DDE_NS=a-%1").arg(::getpid())});
    ASSERT_TRUE(peer.waitFor("listening"));
    {
        // The link looks in namespace "b-<pid>" and must fail. That scope ends before namespace a
        // is set.
        ScopedDdeNamespace b("b-" + QByteArray::number(::getpid()));
        link.open();
        ASSERT_TRUE(waitUntil([&] { return follower.failed == 1; }));
    }
    ScopedDdeNamespace a("a-" + QByteArray::number(::getpid()));
    link.open();
    EXPECT_TRUE(waitUntil([&] { return follower.opened == 1; }));
    EXPECT_TRUE(peer.waitFor("linked"));
}

TEST_F(DdeLinkTest, LeftoverOfAKilledServerIsReplacedAndALiveNameIsNeverTakenOver)
{
    DdePeer killed;
    killed.serve();
    ASSERT_TRUE(killed.waitFor("listening"));
    const QString path = platform::dde::socketPath(QStringLiteral("app"));
    ::kill(pid_t(killed.pid()), SIGKILL);
    ASSERT_TRUE(killed.process().waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(path)) << "the killed server left its socket file";
    {
        Server server(QStringLiteral("app"), "topic", "item");
        // A leftover socket with nobody listening behind it is taken over.
        EXPECT_EQ(server.listen(), Server::ListenResult::Listening);
        server.setText("new");
        link.open();
        ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 1; }));
        EXPECT_EQ(follower.changes[0], QByteArray("new"));
    }

    DdePeer live;
    live.serve();
    ASSERT_TRUE(live.waitFor("listening"));
    Server second(QStringLiteral("app"), "topic", "item");
    // A socket whose server still answers is not taken. The link below still reaches the live peer
    // and gets its text.
    EXPECT_EQ(second.listen(), Server::ListenResult::NameInUse);
    live.set("still served");
    link.open();
    ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == 2; }));
    EXPECT_EQ(follower.changes[1], QByteArray("still served"));
    EXPECT_TRUE(live.waitFor("linked"));
}

TEST_F(DdeLinkTest, WrongItemGetsNackAndABrokenClientIsDroppedAlone)
{
    Server server(QStringLiteral("app"), "topic", "item");
    ASSERT_EQ(server.listen(), Server::ListenResult::Listening);
    int links = 0;
    QObject::connect(&server, &Server::linkOpened, [&] { ++links; });

    WireClient wrong(server.socketPath());
    ASSERT_TRUE(wrong.advise("topic", "other"));
    ASSERT_TRUE(waitUntil([&] { return wrong.frames.size() == 1; }));
    // The Nack repeats the topic and item that were asked for.
    EXPECT_EQ(wrong.frames[0], (Frame{Frame::Kind::Nack, "topic", "other", {}}));

    link.open();
    ASSERT_TRUE(waitUntil([&] { return links == 1; }));
    // Garbage, and a header whose count no item reaches (nothing of its payload follows: it is dropped at once).
    const QList<QByteArray> broken = {"GARBAGE\n",
                                      "DATA topic item " + QByteArray::number(FrameReader::kMaxData + 1) + "\n"};
    QList<QByteArray> texts;
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.constData());
        WireClient client(server.socketPath());
        ASSERT_TRUE(client.socket.waitForConnected(5000));
        client.socket.write(bytes);
        // The server must disconnect each broken client.
        ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }));
        texts.append("after " + QByteArray::number(texts.size()));
        server.setText(texts.back());
        ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == texts.size(); }));
        EXPECT_EQ(follower.changes, texts);
        // The real link stays the only one and keeps getting texts: "after 0", then "after 1".
        EXPECT_EQ(server.linkCount(), 1);
    }
}

// A linked program that stops reading is dropped once more than a frame of the largest text waits for it; the
// server goes on with the link that reads.
TEST_F(DdeLinkTest, APeerThatNeverReadsIsDroppedAndTheOtherLinkGoesOn)
{
    Server server(QStringLiteral("app"), "topic", "item");
    ASSERT_EQ(server.listen(), Server::ListenResult::Listening);
    int closedLinks = 0;
    // Counts links the server drops.
    QObject::connect(&server, &Server::linkClosed, [&] { ++closedLinks; });
    link.open();
    ASSERT_TRUE(waitUntil([&] { return follower.opened == 1 && server.linkCount() == 1; }));

    // A plain socket that asks for the item and never reads.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(server.socketPath());
    // address was zero-initialised, so the copied path stays NUL-terminated while it is shorter
    // than sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray advise = FrameReader::encode({Frame::Kind::Advise, "topic", "item", {}});
    ASSERT_EQ(::write(fd, advise.constData(), size_t(advise.size())), advise.size());
    // The raw socket now counts as a second link, though it never reads.
    ASSERT_TRUE(waitUntil([&] { return server.linkCount() == 2; }));

    const int megabyte = 1024 * 1024;
    // With kMaxQueued equal to N MiB, up to N + 2 texts of just over a MiB each go out. Each is a
    // MiB of one letter plus the decimal of its index.
    const int enough = int(Server::kMaxQueued / megabyte) + 2;
    int sent = 0;
    // Stops as soon as the server has dropped the socket that never reads.
    for (; sent < enough && server.linkCount() == 2; ++sent) {
        server.setText(QByteArray(megabyte, char('a' + sent % 26)) + QByteArray::number(sent));
        // The reading link has each text before the next one goes out.
        ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == sent + 1; }));
    }
    EXPECT_EQ(server.linkCount(), 1) << "after " << sent << " MiB";
    // Fails if the drop came after fewer than N - 1 texts.
    EXPECT_GE(sent, int(Server::kMaxQueued / megabyte) - 1) << "dropped before it was due";
    EXPECT_EQ(closedLinks, 1);
    server.setText("still served");
    // After the loop, changes.size() equals sent, because sent is incremented after each text
    // arrives. "still served" therefore makes it sent + 1.
    ASSERT_TRUE(waitUntil([&] { return follower.changes.size() == sent + 1; }));
    EXPECT_EQ(follower.changes.back(), QByteArray("still served"));
    // Only the socket that never read was dropped; the reading link never closed.
    EXPECT_EQ(follower.closed, 0);
    ::close(fd);
}

TEST_F(DdeLinkTest, LinkRaisesAChangeOnlyWhenTheTextDiffers)
{
    // A server that repeats itself on the wire.
    QLocalServer raw;
    const QString path = platform::dde::socketPath(QStringLiteral("app"));
    ::mkdir(QFile::encodeName(QFileInfo(path).path()).constData(), 0700);
    // Clears a leftover socket file so the listen can succeed.
    QLocalServer::removeServer(path);
    ASSERT_TRUE(raw.listen(path)) << raw.errorString().toStdString();
    link.open();
    ASSERT_TRUE(waitUntil([&] { return raw.hasPendingConnections(); }));
    QLocalSocket* s = raw.nextPendingConnection();
    ASSERT_TRUE(waitUntil([&] { return s->canReadLine(); }));
    // The link's first bytes are its Advise header, exactly one line.
    EXPECT_EQ(s->readLine(), QByteArray("ADVISE topic item\n"));
    s->write(FrameReader::encode({Frame::Kind::Ack, "topic", "item", {}}));
    // The link starts with an empty text, so "" raises no change, and the second A raises none
    // either. Only A and B are expected.
    for (const QByteArray& text : {QByteArray(), QByteArray("A"), QByteArray("A"), QByteArray("B")})
        s->write(FrameReader::encode(data(text)));
    // Not a valid header: the link must close, ending with a closed state.
    s->write("NONSENSE\n");
    ASSERT_TRUE(waitUntil([&] { return follower.closed == 1; }));
    EXPECT_EQ(follower.changes, (QList<QByteArray>{"A", "B"}));
    EXPECT_EQ(link.state(), Link::State::Closed) << "a server that breaks the protocol loses the link";
}

// --- the folder in the temp folder ---------------------------------------------------------------------------------

// Without XDG_RUNTIME_DIR the sockets lie in a folder of the user's own in the temp folder: made with mode 0700, and
// served in only while it is the user's and nobody else can write it; else the server says why and serves nothing.
class DdeFallbackFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(links.isValid());
        // Every Qt message now goes to collect. The handler that was installed before is restored
        // in TearDown.
        previousHandler = qInstallMessageHandler(&DdeFallbackFolderTest::collect);
        warnings().clear();
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }
    // A function-local static, because a message handler is a plain function without an object to
    // hold the list.
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text) { warnings().append(text); }

    QtMessageHandler previousHandler = nullptr;
    ScopedDdeNamespace ns;
    kovartest::ScopedLinkFolder links;
};

TEST_F(DdeFallbackFolderTest, OnlyAFolderOfTheUsersOwnThatNobodyElseCanWriteIsServedIn)
{
    // The folder for the effective uid. Its parent is the test's temp path, and the socket lies
    // directly in it.
    const QString folder = platform::dde::fallbackFolder(::geteuid());
    const QByteArray name = QFile::encodeName(folder);
    EXPECT_EQ(QFileInfo(folder).path(), links.tempPath());
    EXPECT_EQ(QFileInfo(platform::dde::socketPath(QStringLiteral("app"))).path(), folder);

    // Made when missing, for the user alone.
    {
        Server server(QStringLiteral("app"), "topic", "item");
        // The first listen makes the missing folder.
        ASSERT_EQ(server.listen(), Server::ListenResult::Listening);
        struct stat st = {};
        ASSERT_EQ(::lstat(name.constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << st.st_mode;
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(warnings().filter(folder).isEmpty());
    }

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool asRootOnly;
        const char* reason;
    };
    const QString elsewhere = QDir(links.tempPath()).filePath(QStringLiteral("elsewhere"));
    // Group- and world-writable give the same reason text. Handing the folder to another uid needs
    // root, hence asRootOnly.
    const Case cases[] = {
        {"writable by others", [&] { ::chmod(name.constData(), 0777); }, false, "Der Ordner %1 ist für andere Benutzer beschreibbar."},
        {"writable by the group", [&] { ::chmod(name.constData(), 0770); }, false, "Der Ordner %1 ist für andere Benutzer beschreibbar."},
        {"another user's", [&] { ::chmod(name.constData(), 0700); ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0); },
         true, "Der Ordner %1 gehört einem anderen Benutzer."},
        {"a link to a folder of the user's",
         [&] {
             // The real folder gives way to a symlink at the same name, pointing at a folder of
             // the user's own with mode 0700.
             ASSERT_TRUE(QDir(folder).removeRecursively());
             ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
         },
         false, "%1 ist eine Verknüpfung, kein Ordner."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRootOnly && ::geteuid() != 0)
            continue;
        // Each case from a fresh folder of the user's.
        ::unlink(name.constData());
        QDir(folder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        // Must succeed: the name is free again before each case.
        ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        c.prepare();
        warnings().clear();

        Server server(QStringLiteral("app"), "topic", "item");
        // The server refuses and serves nothing.
        EXPECT_EQ(server.listen(), Server::ListenResult::UnsafeFolder);
        EXPECT_FALSE(server.isListening());
        EXPECT_FALSE(QFileInfo::exists(server.socketPath())) << "nothing is served there";
        const QString reason = QString::fromUtf8(c.reason).arg(folder);
        EXPECT_EQ(server.unsafeFolderReason(), reason);
        // Exactly one warning contains the reason, with %1 replaced by the folder path.
        EXPECT_EQ(warnings().filter(reason).size(), 1) << "the server says why";
    }
}

// --- strangers (as root only: another user is needed) -------------------------------------------------------------

class DdeStrangerTest : public DdeLinkTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        ASSERT_TRUE(dir.isValid());
        previous = qgetenv("XDG_RUNTIME_DIR");
        // The socket now lies in the test's own temporary folder rather than the fallback folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override
    {
        if (previous.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", previous);
    }
    // Given to the peer as the user it acts as.
    static constexpr const char* kNobody = "65534";
    QTemporaryDir dir;
    QByteArray previous;
};

TEST_F(DdeStrangerTest, ClientOfAnotherUserGetsNoAckEvenWhenTheModeLetsItIn)
{
    // Mode 0755 lets other users reach the socket.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    Server server(QStringLiteral("app"), "topic", "item");
    ASSERT_EQ(server.listen(), Server::ListenResult::Listening);
    int links = 0;
    QObject::connect(&server, &Server::linkOpened, [&] { ++links; });
    // With mode 0777 anyone may connect, so only the server's own check of the client's user can
    // keep the stranger out.
    ASSERT_EQ(::chmod(QFile::encodeName(server.socketPath()).constData(), 0777), 0);

    // A bare client: it would take any answer.
    DdePeer stranger;
    stranger.start({QStringLiteral("advise"), QStringLiteral("app"), QStringLiteral("topic"), QStringLiteral("item"),
                    QStringLiteral("--uid"), QString::fromLatin1(kNobody), QStringLiteral("--path-uid"),
                    QStringLiteral("0")});
    // The stranger is dropped without an Ack, and the server never counts it as a link.
    ASSERT_TRUE(stranger.waitFor("dropped"));
    EXPECT_FALSE(stranger.reported("ack"));
    EXPECT_EQ(links, 0);
    EXPECT_EQ(server.linkCount(), 0);
}

TEST_F(DdeStrangerTest, ServerOfAnotherUserUnderOurNameIsRefusedAndKeepsItsName)
{
    // Mode 0777 lets the stranger make its socket under our name in our runtime folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    // A bare server: it would link anyone.
    DdePeer stranger;
    stranger.start({QStringLiteral("answer"), QStringLiteral("app"), QStringLiteral("topic"), QStringLiteral("item"),
                    QStringLiteral("--uid"), QString::fromLatin1(kNobody), QStringLiteral("--path-uid"),
                    QStringLiteral("0")});
    ASSERT_TRUE(stranger.waitFor("listening"));

    link.open();
    ASSERT_TRUE(waitUntil([&] { return follower.failed == 1; }));
    // 100 ms more, so a late open or change would still be counted.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(follower.opened, 0);
    EXPECT_TRUE(follower.changes.isEmpty());

    Server ours(QStringLiteral("app"), "topic", "item");
    // The stranger's socket keeps the name: our server does not remove it, and the file is still
    // there.
    EXPECT_EQ(ours.listen(), Server::ListenResult::NameInUse);
    EXPECT_TRUE(QFileInfo::exists(platform::dde::socketPath(QStringLiteral("app"))));
}

} // namespace
