/*
 * Derives the sending line from the module state's TCP/IP flag alone.
 */
#include "shared/LinkLine.h"

#include "shared/ModuleState.h"

namespace kovar {

LinkLine selectedLine()
{
    return moduleState().tcpMode ? LinkLine::Tcp : LinkLine::Serial;
}

} // namespace kovar
