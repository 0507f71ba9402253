// kovar-dde-peer: the other end of a local item link, in a process of its own, for the link tests.
//
//   kovar-dde-peer serve APP TOPIC ITEM [--uid N] [--path-uid N]
//   kovar-dde-peer link  APP TOPIC ITEM [--uid N] [--path-uid N]
//   kovar-dde-peer advise APP TOPIC ITEM [--uid N] [--path-uid N]   (a bare client that does no checks of its own)
//   kovar-dde-peer answer APP TOPIC ITEM [--uid N] [--path-uid N]   (a bare server that links anyone to "fremd")
//
// --uid N runs as user N (started as root); --path-uid N uses user N's socket name instead of its own.
// Reports on stdout, one line each: serve: "listening", "in-use", "failed", "unsafe-folder", "linked", "unlinked";
// link: "opened", "failed", "closed", "change <hex>"; advise: "ack" or "dropped"; answer: "listening", "answered".
// Reads commands on stdin: "set <hex>" (serve), "set-exit <hex>" (serve: set, send, end at once), "quit".
#include "platform/Dde.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <grp.h>
#include <unistd.h>

namespace {

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool becomeUser(uid_t uid)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: kovar-dde-peer serve|link APP TOPIC ITEM [--uid N] [--path-uid N]\n");
        return 2;
    }
    const QString mode = args[1];
    const QString application = args[2];
    const QByteArray topic = args[3].toLatin1();
    const QByteArray item = args[4].toLatin1();
    QString path;
    for (int i = 5; i + 1 < args.size(); i += 2) {
        const uid_t uid = uid_t(args[i + 1].toUInt());
        if (args[i] == QLatin1String("--uid") && !becomeUser(uid)) {
            std::perror("kovar-dde-peer: cannot change the user");
            return 3;
        }
        if (args[i] == QLatin1String("--path-uid"))
            path = platform::dde::socketPath(application, uid);
    }

    std::unique_ptr<platform::dde::Server> server;
    std::unique_ptr<platform::dde::Link> link;
    QLocalSocket bare;
    if (path.isEmpty())
        path = platform::dde::socketPath(application);
    if (mode == QLatin1String("advise")) {
        QObject::connect(&bare, &QLocalSocket::readyRead, [&] {
            if (bare.readAll().startsWith("ACK"))
                report("ack");
        });
        QObject::connect(&bare, &QLocalSocket::disconnected, [] { report("dropped"); });
        QObject::connect(&bare, &QLocalSocket::errorOccurred, [&] {
            if (bare.state() == QLocalSocket::UnconnectedState)
                report("dropped");
        });
        bare.connectToServer(path);
        bare.write(platform::dde::FrameReader::encode({platform::dde::Frame::Kind::Advise, topic, item, {}}));
    } else if (mode == QLatin1String("answer")) {
        auto* bareServer = new QLocalServer(&app);
        bareServer->setSocketOptions(QLocalServer::WorldAccessOption);
        QObject::connect(bareServer, &QLocalServer::newConnection, [&, bareServer] {
            QLocalSocket* s = bareServer->nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [&, s] {
                s->readAll();
                s->write(platform::dde::FrameReader::encode({platform::dde::Frame::Kind::Ack, topic, item, {}}));
                s->write(platform::dde::FrameReader::encode({platform::dde::Frame::Kind::Data, topic, item, "fremd"}));
                report("answered");
            });
        });
        if (!bareServer->listen(path)) {
            report("failed");
            return 1;
        }
        report("listening");
    } else if (mode == QLatin1String("serve")) {
        server = std::make_unique<platform::dde::Server>(application, topic, item);
        server->setSocketPath(path);
        QObject::connect(server.get(), &platform::dde::Server::linkOpened, [] { report("linked"); });
        QObject::connect(server.get(), &platform::dde::Server::linkClosed, [] { report("unlinked"); });
        switch (server->listen()) {
        case platform::dde::Server::ListenResult::Listening:
            report("listening");
            break;
        case platform::dde::Server::ListenResult::NameInUse:
            report("in-use");
            return 1;
        case platform::dde::Server::ListenResult::Failed:
            report("failed");
            return 1;
        case platform::dde::Server::ListenResult::UnsafeFolder:
            report("unsafe-folder");
            return 1;
        }
    } else {
        link = std::make_unique<platform::dde::Link>(application, topic, item);
        link->setSocketPath(path);
        QObject::connect(link.get(), &platform::dde::Link::opened, [] { report("opened"); });
        QObject::connect(link.get(), &platform::dde::Link::failed, [] { report("failed"); });
        QObject::connect(link.get(), &platform::dde::Link::closed, [] { report("closed"); });
        QObject::connect(link.get(), &platform::dde::Link::changed,
                         [](const QByteArray& text) { report("change " + text.toHex()); });
        link->open();
    }

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[65536];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, n);
        for (qsizetype lf; (lf = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(lf);
            pending.remove(0, lf + 1);
            const qsizetype blank = line.indexOf(' ');
            const QByteArray command = blank < 0 ? line : line.left(blank);
            const QByteArray text = blank < 0 ? QByteArray() : QByteArray::fromHex(line.mid(blank + 1));
            if (command == "set" && server) {
                server->setText(text);
            } else if (command == "set-exit" && server) {
                server->setText(text);
                platform::dde::flushAll();
                std::_Exit(0);
            } else if (command == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    return app.exec();
}
