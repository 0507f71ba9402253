/*
 * Tracks who holds each shared scanner flag in a process-wide map keyed by the flag's address.
 * Each raise takes a fresh id and overwrites the map entry, so only the newest ScannerFlag for a
 * given bool counts as holder. release clears the bool and erases the entry only while the object
 * still holds it, so an older holder that was taken over leaves the flag alone. The static queries
 * let the scanner ask whether a flag is held and on which line its answer must arrive.
 */
#include "shared/ScannerFlag.h"

#include <map>
#include <utility>

namespace kovar {

namespace {

struct Owner {
    std::uint64_t id = 0;
    std::optional<LinkLine> line;
};

// The holder of each flag raised so far: the newest raise of a flag owns it.
std::map<const bool*, Owner>& owners()
{
    static std::map<const bool*, Owner> map;
    return map;
}

// Ids start at 1 because 0 marks an object that holds nothing.
std::uint64_t nextId = 1;

} // namespace

ScannerFlag::ScannerFlag(bool& flag, std::optional<LinkLine> line) : flag_(&flag), id_(nextId++)
{
    // Overwriting the entry is the takeover: the previous holder's id no longer matches.
    owners()[flag_] = Owner{id_, line};
    flag = true;
}

// The source is left with no flag and id 0, so its destructor releases nothing.
ScannerFlag::ScannerFlag(ScannerFlag&& other) noexcept
    : flag_(std::exchange(other.flag_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

ScannerFlag& ScannerFlag::operator=(ScannerFlag&& other) noexcept
{
    if (this != &other) {
        // Releases what this object held before taking over the other's flag.
        release();
        flag_ = std::exchange(other.flag_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

bool ScannerFlag::held() const
{
    if (!flag_)
        return false;
    const auto it = owners().find(flag_);
    // Example: A raises a flag with id 1 and B raises the same flag with id 2; A.held() is then
    // false, while B.held() is true.
    return it != owners().end() && it->second.id == id_;
}

bool ScannerFlag::waiting() const
{
    return held() && *flag_;
}

void ScannerFlag::clearUnheld(bool& flag)
{
    // A flag with a map entry is held by a live operation and is left standing.
    if (!owners().count(&flag))
        flag = false;
}

std::optional<LinkLine> ScannerFlag::lineOf(const bool& flag)
{
    const auto it = owners().find(&flag);
    // Returns none both when nobody holds the flag and when the holder named no line; lineToCome
    // tells these two cases apart.
    return it == owners().end() ? std::nullopt : it->second.line;
}

bool ScannerFlag::lineToCome(const bool& flag)
{
    const auto it = owners().find(&flag);
    return it != owners().end() && !it->second.line;
}

void ScannerFlag::listenOn(LinkLine line)
{
    // Does nothing when another raise has taken the flag over.
    if (held())
        owners()[flag_].line = line;
}

void ScannerFlag::release()
{
    if (held()) {
        *flag_ = false;
        owners().erase(flag_);
    }
    flag_ = nullptr;
    id_ = 0;
}

} // namespace kovar
