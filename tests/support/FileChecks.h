#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kovartest {

// The inode of a file (0 when it is missing): a file replaced as a whole gets a new one.
inline ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// While this lives, the process cannot write files longer than `bytes` (the write fails with "File too large").
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = old_;
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void lift()
    {
        if (lifted_)
            return;
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
        lifted_ = true;
    }

private:
    struct rlimit old_ {};
    void (*handler_)(int) = nullptr;
    bool lifted_ = false;
};

// Root opens files whatever their permissions. While this object lives, the thread works without the two
// capabilities that allow it, so a file without read permission cannot be opened and a folder without write permission
// takes no new file.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (geteuid() != 0)
            return;
        active_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = active_ && syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (active_)
            syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

} // namespace kovartest

namespace kovartest {

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes `bytes` as the whole file; false when it cannot be written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes a file of `size` small letters "abc...z" over and over, a text that a stream carries as it is; returns them.
inline QByteArray writeLetterFile(const QString& path, qsizetype size)
{
    QByteArray content;
    content.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        content.append(char('a' + i % 26));
    EXPECT_TRUE(writeFileBytes(path, content)) << path.toStdString();
    return content;
}

} // namespace kovartest

namespace kovartest {

// Whether two (possibly large) byte strings are equal; on a difference it names the lengths and the first offset that
// differs with a few bytes around it, instead of printing the whole content.
inline ::testing::AssertionResult sameBytes(const QByteArray& actual, const QByteArray& expected)
{
    const qsizetype common = std::min(actual.size(), expected.size());
    qsizetype at = 0;
    while (at < common && actual.at(at) == expected.at(at))
        ++at;
    if (at == common && actual.size() == expected.size())
        return ::testing::AssertionSuccess();
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << at << ": "
                                         << actual.mid(from, 12).toHex(' ').toStdString() << " instead of "
                                         << expected.mid(from, 12).toHex(' ').toStdString() << " (from offset " << from
                                         << ")";
}

} // namespace kovartest
