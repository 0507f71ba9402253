/*
 * Builds the step lists for the flash disk "h0.": a plain sync, and a delete that asks first,
 * lists the directory, removes the file, lists again and syncs, each command behind Ctrl-A.
 */
#include "maintenance/FlashDiskSequences.h"

namespace kovar::maintenance {

Sequence flashDiskSyncSequence()
{
    using namespace step;
    return {ctrlA(), wait(10), line("sync h0.")};
}

Sequence flashDiskDeleteSequence(const QString& question, const QByteArray& command)
{
    using namespace step;
    return {step::question(question),
            ctrlA(), wait(5), line("dir h0."), wait(10),
            ctrlA(), wait(5), line(command), wait(5),
            ctrlA(), wait(5), line("dir h0."), wait(10),
            ctrlA(), wait(5), line("SYNC h0.")};
}

} // namespace kovar::maintenance
