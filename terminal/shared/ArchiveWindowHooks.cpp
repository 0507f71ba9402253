/*
 * Holds the one process-wide ArchiveWindowHooks, created on first call.
 */
#include "shared/ArchiveWindowHooks.h"

namespace kovar {

ArchiveWindowHooks& archiveWindowHooks()
{
    static ArchiveWindowHooks hooks;
    return hooks;
}

} // namespace kovar
