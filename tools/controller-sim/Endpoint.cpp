/*
 * Hands every chunk that an endpoint's output script cuts to the line, and chains stages so that
 * bytes pass both ways and each new session restarts every stage.
 */
#include "controller-sim/Endpoint.h"

#include <QList>

namespace sim {

Endpoint::Endpoint(QObject* parent) : QObject(parent)
{
    // send() only queues in the script; the line is written here, one cut chunk at a time.
    connect(&output_, &OutputScript::chunk, this, [this](const QByteArray& bytes) { write(bytes); });
}

void chain(Endpoint& endpoint, std::initializer_list<Stage*> stages)
{
    const QList<Stage*> list(stages);
    if (list.isEmpty())
        return;
    QObject::connect(&endpoint, &Endpoint::received, list.first(), &Stage::fromTerminal);
    QObject::connect(list.first(), &Stage::toTerminal, &endpoint,
                     [ep = &endpoint](const QByteArray& bytes) { ep->send(bytes); });
    // Each stage's far side is the next one's terminal side: with stages A and B, A's toFarSide
    // feeds B, and B's toTerminal goes into A.fromFarSide.
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        QObject::connect(list[i], &Stage::toFarSide, list[i + 1], &Stage::fromTerminal);
        QObject::connect(list[i + 1], &Stage::toTerminal, list[i], &Stage::fromFarSide);
    }
    for (Stage* stage : list) {
        QObject::connect(&endpoint, &Endpoint::opened, stage, &Stage::restart);
        QObject::connect(stage, &Stage::hangUpLine, &endpoint, &Endpoint::dropSession);
    }
}

} // namespace sim
