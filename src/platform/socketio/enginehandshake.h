#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What the server announces in its Engine.IO open packet.
struct EngineHandshake
{
    QString sid;
    QStringList upgrades;
    int pingInterval = 25000; // ms between the server's pings
    int pingTimeout = 20000;  // ms the server allows for our pong
    qint64 maxPayload = 0;    // bytes per polling request; 0: no limit announced

    // Takes the open packet's data. A packet without a session id, or with
    // timings that are not positive whole numbers, is refused.
    static std::optional<EngineHandshake> fromJson(const QByteArray &data);
};
