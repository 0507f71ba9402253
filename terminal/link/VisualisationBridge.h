#pragma once

#include <QByteArray>

#include <functional>

namespace kovar {

class ControllerLink;

// The main window's source item `txttovis` that a running visualisation follows: each data block, and "BEENDEN"
// when the feed ends. Kept as bytes; every assignment is passed on to whoever follows the item.
class VisualisationItem {
public:
    const QByteArray& text() const { return text_; }
    void setText(const QByteArray& text);
    // Called with the new text after every assignment (the local link to the visualisation attaches here).
    std::function<void(const QByteArray&)> changed;

private:
    QByteArray text_;
};

// Stops the visualisation feed: when it is on, it goes off and "BEENDEN" is put into `txttovis`; does nothing while
// the feed is off.
void EndVisualisationFeed(ControllerLink& link);

} // namespace kovar
