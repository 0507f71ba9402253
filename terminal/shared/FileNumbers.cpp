/*
 * Hands out the lowest file number not held, from a process-wide list of held numbers that only
 * holdFileNumber and releaseFileNumber change.
 */
#include "shared/FileNumbers.h"

#include "shared/ModuleState.h"

#include <algorithm>
#include <vector>

namespace kovar {

namespace {

std::vector<int16_t>& heldNumbers()
{
    static std::vector<int16_t> held;
    return held;
}

} // namespace

int16_t freeFileNumber()
{
    const std::vector<int16_t>& held = heldNumbers();
    int16_t n = 1;
    // Linear scan from 1: with 1, 2 and 4 held, 3 is returned.
    while (std::find(held.begin(), held.end(), n) != held.end())
        ++n;
    return n;
}

void holdFileNumber(int16_t number)
{
    // Zero and negative numbers are never held.
    if (number > 0)
        heldNumbers().push_back(number);
}

void releaseFileNumber(int16_t number)
{
    std::vector<int16_t>& held = heldNumbers();
    const auto it = std::find(held.begin(), held.end(), number);
    // Removes one occurrence only, so a number held twice needs two releases.
    if (it != held.end())
        held.erase(it);
}

int16_t takeSharedFileNumber()
{
    const int16_t n = freeFileNumber();
    moduleState().sharedFileNumber = Variant::fromInteger(n);
    return n;
}

} // namespace kovar
