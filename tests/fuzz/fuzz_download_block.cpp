// The quarter-hour download's block decoder: see DownloadBlockFuzz.h.
#include "DownloadBlockFuzz.h"

#include <cstdio>
#include <cstdlib>

// Aborts with the reason on stderr when any check in downloadfuzz::check fails; inputs shorter
// than two bytes always pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string failure = downloadfuzz::check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "download block: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
