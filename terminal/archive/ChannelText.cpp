/*
 * Reads a channel field's text as a 16-bit number, skipping its first character when it holds an
 * S.
 */
#include "archive/ChannelText.h"

namespace kovar {

bool namesChannel(const QString& text)
{
    return text.contains(QLatin1Char('S'));
}

platform::Conversion<int16_t> channelOfText(const QString& text)
{
    return platform::strictGermanInt16(namesChannel(text) ? text.mid(1) : text);
}

} // namespace kovar
