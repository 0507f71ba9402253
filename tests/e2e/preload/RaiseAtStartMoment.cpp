// Preloaded into a program under test: raises a signal in it at a fixed moment of its start, so that a test knows
// where the signal falls instead of polling for it from outside.
//   KOVAR_RAISE_AT=start   before the program's main runs (while the libraries are set up)
//   KOVAR_RAISE_AT=plugin  inside the load of the window system's platform plugin (the application object being built)
//   KOVAR_RAISE_SIGNAL     the signal's number (SIGTERM when not set)
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool raised = false;

bool momentIs(const char* moment)
{
    const char* at = std::getenv("KOVAR_RAISE_AT");
    return at && std::strcmp(at, moment) == 0;
}

void raiseOnce()
{
    if (raised)
        return;
    raised = true;
    const char* number = std::getenv("KOVAR_RAISE_SIGNAL");
    std::raise(number ? std::atoi(number) : SIGTERM);
}

__attribute__((constructor)) void beforeMain()
{
    if (momentIs("start"))
        raiseOnce();
}

} // namespace

extern "C" void* dlopen(const char* file, int mode)
{
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = next(file, mode);
    if (file && std::strstr(file, "/platforms/libq") && momentIs("plugin"))
        raiseOnce();
    return handle;
}
