#pragma once

#include "agent/chatmessage.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The conversation as QML lists it, oldest first. The chat view model is the
// only writer; views read the roles.
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat view model's messages")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ContentRole,
        IsFromUserRole,
        TimestampRole,
        MessageIdRole,           // empty without one
        ToolCallsRole,           // list of {id, name, parameters}; empty without calls
        ToolResultsRole,         // list of {id, toolZudiId, result, success}; empty without results
        HasToolCallsRole,
        HasToolResultsRole,
        ProcessingTimeRole,      // seconds, or undefined
        IsLoadingRole,
        IsPendingToolApprovalRole,
        IsAgentSuggestionRole,   // its approval card reads differently
        LeadRole,                // the chat's own heading, drawn in bold; empty without one
        BodyRole,                // the text after it: the content of any other message
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_messages.size()); }
    const QList<ChatMessage> &items() const { return m_messages; }
    const ChatMessage &at(qsizetype row) const { return m_messages.at(row); }
    bool isEmpty() const { return m_messages.isEmpty(); }

    // -1 when absent.
    qsizetype indexOfId(const QString &id) const;
    qsizetype indexOfMessageId(const QString &messageId) const;

    void append(const ChatMessage &message);
    void replace(qsizetype row, const ChatMessage &message);
    void removeAt(qsizetype row);
    // Removes the line with this id, wherever it is; false when there is none.
    bool removeId(const QString &id);
    void setMessages(const QList<ChatMessage> &messages);

Q_SIGNALS:
    void countChanged();

private:
    QList<ChatMessage> m_messages;
};
