// The speed a terminal set on a line, also when it is not one of the classic rates: read with the kernel's own
// termios structure, which must not meet the C library's <termios.h> in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace sim::detail {

int outputSpeed(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}

} // namespace sim::detail
