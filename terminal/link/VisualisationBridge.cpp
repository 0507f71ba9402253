#include "link/VisualisationBridge.h"

#include "link/ControllerLink.h"

namespace kovar {

void VisualisationItem::setText(const QByteArray& text)
{
    text_ = text;
    if (changed)
        changed(text_);
}

void EndVisualisationFeed(ControllerLink& link)
{
    if (!link.fields.visLinkActive)
        return;
    link.fields.visLinkActive = false;
    link.txttovis.setText(QByteArrayLiteral("BEENDEN"));
}

} // namespace kovar
