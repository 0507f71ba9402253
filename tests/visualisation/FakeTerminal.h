#pragma once

#include "platform/Dde.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace kovartest {

// The terminal's side of the exchange: it serves the blocks and follows what the window writes.
class FakeTerminal : public QObject {
public:
    FakeTerminal()
    {
        QObject::connect(&txttoterm, &platform::dde::Link::changed, this, [this](const QByteArray& text) {
            history.append(text);
            if (onChange)
                onChange(text);
        });
        QObject::connect(&txttoterm, &platform::dde::Link::failed, this, [this] {
            if (following)
                QTimer::singleShot(5, this, [this] { txttoterm.open(); });
        });
    }
    bool serve() { return txttovis.listen() == platform::dde::Server::ListenResult::Listening; }
    // Follows the window's item, trying until it is there.
    void follow()
    {
        following = true;
        txttoterm.open();
    }
    bool followed() const { return txttoterm.state() == platform::dde::Link::State::Open; }
    void hand(const QByteArray& text) { txttovis.setText(text); }
    int count(const QByteArray& text) const { return int(history.count(text)); }

    platform::dde::Server txttovis{QStringLiteral("kovar"), "frmTerminal", "txttovis"};
    platform::dde::Link txttoterm{QStringLiteral("sceno"), "frmsceno", "txttoterm"};
    QList<QByteArray> history;
    std::function<void(const QByteArray&)> onChange;
    bool following = false;
};

} // namespace kovartest
