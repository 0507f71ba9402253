#include "shared/CollectionRunLog.h"

#include "shared/AppendFile.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/Paths.h"

namespace kovar::CollectionRunLog {

bool append(const QByteArray& bytes)
{
    if (!moduleState().autoCollectLogOn)
        return false;
    const QString stored = settings().network.autoCollectLogPath.toString();
    if (stored.isEmpty())
        return false;
    return appendToFile(platform::hostPath(stored), bytes);
}

QByteArray time()
{
    return platform::Clock::now().time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
}

QByteArray entry(const QByteArray& text)
{
    return time() + text + "\r\n\r\n\r\n";
}

QByteArray connectLine()
{
    return QByteArrayLiteral("\r\n\r\n") + time() + " CONNECT  \r\n";
}

} // namespace kovar::CollectionRunLog
