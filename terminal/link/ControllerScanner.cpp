#include "link/ControllerScanner.h"

#include "link/TerminalLog.h"
#include "platform/Text.h"

namespace kovar {

ControllerScanner::ControllerScanner(LinkFields& fields, TerminalLog& log)
    : fields_(fields)
    , log_(log)
{
}

void ControllerScanner::ScanControllerMessages(QByteArray& receivedChunk)
{
    receivedChunk.removeIf([](char c) { return c == '\0'; });

    if (!fields_.timeStamps && log_.isOpen())
        log_.write(receivedChunk);

    platform::convertUmlauts(receivedChunk);

    if (txtvergl.size() > BufferCap)
        txtvergl.remove(0, BufferDrop);
    txtvergl.append(receivedChunk);
}

} // namespace kovar
