/*
 * Declares the state of the single live call as a copyable value that QML sees as the value type
 * zudiModel. Optional members reach QML through read-only accessors that turn "absent" into an
 * invalid date or an empty string.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The live state of the one call a signed-in session can hold. A plain value:
// the call controller publishes it, the backend session edits a copy of it.
struct ZudiModel {
    // Q_GADGET gives the struct meta-properties without making it a QObject, so it can be copied
    // and compared like any value.
    Q_GADGET
    QML_VALUE_TYPE(zudiModel)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(bool isLive MEMBER isLive)
    Q_PROPERTY(bool isAudioPaused MEMBER isAudioPaused)
    Q_PROPERTY(QDateTime startTime READ startTimeOrInvalid)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(bool isAudioCapturing MEMBER isAudioCapturing)
    Q_PROPERTY(float audioLevel MEMBER audioLevel)
    Q_PROPERTY(bool hasPermission MEMBER hasPermission)
    Q_PROPERTY(QString wsConnectionId READ wsConnectionIdOrEmpty)
    Q_PROPERTY(bool wsIsConnected MEMBER wsIsConnected)
    Q_PROPERTY(bool isAgentModeEnabled MEMBER isAgentModeEnabled)
    Q_PROPERTY(qint64 agentSuggestionIntervalMs MEMBER agentSuggestionIntervalMs)
    Q_PROPERTY(bool hasActiveChat MEMBER hasActiveChat)
    Q_PROPERTY(QDateTime lastChatActivity READ lastChatActivityOrInvalid)

public:
    QString userId;
    bool isLive = false;
    bool isAudioPaused = false;
    std::optional<QDateTime> startTime;
    double duration = 0.0; // seconds
    bool isAudioCapturing = false;
    float audioLevel = 0.0f;
    bool hasPermission = false;
    std::optional<QString> wsConnectionId;
    bool wsIsConnected = false;
    bool isAgentModeEnabled = false;
    // The default is 10000 ms, which is one suggestion every 10 seconds.
    qint64 agentSuggestionIntervalMs = 10000;
    bool hasActiveChat = false;
    std::optional<QDateTime> lastChatActivity;

    QDateTime startTimeOrInvalid() const { return startTime.value_or(QDateTime()); }
    QString wsConnectionIdOrEmpty() const { return wsConnectionId.value_or(QString()); }
    QDateTime lastChatActivityOrInvalid() const { return lastChatActivity.value_or(QDateTime()); }

    // The defaulted comparison checks every member, optionals included. Any member added later
    // takes part in equality automatically.
    friend bool operator==(const ZudiModel &, const ZudiModel &) = default;
};

// This registration lets the value be carried inside a QVariant and passed through signals and
// properties.
Q_DECLARE_METATYPE(ZudiModel)
