/*
 * Opens a pty pair, puts the slave in raw mode at 9600 baud and watches the nonblocking master
 * with two notifiers. The read notifier drains everything waiting and emits it as one received
 * chunk. The write notifier is enabled only while bytes wait in pending_. Writes append to
 * pending_ and flush at once, as far as the master takes them. Line settings are read back from
 * the slave descriptor.
 */
#include "controller-sim/SimPty.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace detail {
int outputSpeed(int fd);
}

SimPty::SimPty(QObject* parent) : Endpoint(parent)
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    slavePath_ = QString::fromLocal8Bit(name);

    // Raw from the start: nothing the terminal sends before it has set its own mode may be echoed or cooked.
    struct termios t {};
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SimPty::readMaster);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SimPty::flushPending);
}

SimPty::~SimPty()
{
    delete readNotifier_;
    delete writeNotifier_;
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void SimPty::readMaster()
{
    QByteArray got;
    char buf[4096];
    // Reads until the master has nothing more, ending through the break on EAGAIN, so one notifier
    // activation hands on everything that waits.
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO) {
            // No slave end open (cannot happen while we hold ours); rest instead of spinning on it.
            readNotifier_->setEnabled(false);
            // The timer turns reading back on only if it was not paused in the meantime.
            QTimer::singleShot(50, this, [this] { readNotifier_->setEnabled(!readingPaused_); });
        }
        break;
    }
    if (!got.isEmpty())
        Q_EMIT received(got);
}

void SimPty::setReadingPaused(bool paused)
{
    readingPaused_ = paused;
    readNotifier_->setEnabled(!paused);
}

void SimPty::write(const QByteArray& bytes)
{
    pending_.append(bytes);
    flushPending();
}

void SimPty::flushPending()
{
    while (!pending_.isEmpty()) {
        // A partial write leaves the rest in pending_: of 10 bytes with 4 taken, 6 stay, and the
        // loop tries again until the master takes no more.
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // full (the terminal does not read): wait until the line takes more
    }
    // Enabled only while bytes wait, because a write notifier on a writable descriptor would fire
    // again and again.
    writeNotifier_->setEnabled(!pending_.isEmpty());
}

int SimPty::lineSpeed() const
{
    return detail::outputSpeed(slave_);
}

QString SimPty::lineSettings() const
{
    struct termios t {};
    if (::tcgetattr(slave_, &t) != 0)
        return {};
    // Mark and space parity ('m', 's') need CMSPAR as well as PARENB; PARODD chooses between the
    // pair in either case.
    char parity = 'n';
    if (t.c_cflag & PARENB) {
        const bool odd = t.c_cflag & PARODD;
        if (t.c_cflag & CMSPAR)
            parity = odd ? 'm' : 's';
        else
            parity = odd ? 'o' : 'e';
    }
    int bits = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: bits = 5; break;
    case CS6: bits = 6; break;
    case CS7: bits = 7; break;
    default: bits = 8; break;
    }
    // For 19200 baud, no parity, CS8 and one stop bit this gives "19200,n,8,1".
    return QStringLiteral("%1,%2,%3,%4")
        .arg(lineSpeed())
        .arg(QLatin1Char(parity))
        .arg(bits)
        .arg((t.c_cflag & CSTOPB) ? 2 : 1);
}

} // namespace sim
