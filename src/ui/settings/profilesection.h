#pragma once

#include "theme/statuscolors.h"
#include "account/usermodel.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The Profile section of the settings screen, built from the signed-in user.
class ProfileSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A userModel, or nothing.
    Q_PROPERTY(QVariant user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    // "Unknown User" without a name; an empty name stays empty.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    // Empty when the placeholder symbol stands in for the picture.
    Q_PROPERTY(QUrl avatarSource READ avatarSource NOTIFY changed)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(StatusColors::Tone badgeTone READ badgeTone NOTIFY changed)
    Q_PROPERTY(bool hasPhone READ hasPhone NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(bool hasMemberSince READ hasMemberSince NOTIFY changed)
    Q_PROPERTY(QString memberSince READ memberSince NOTIFY changed)
    // The divider and the detail rows show only with a phone or a creation date.
    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)

public:
    explicit ProfileSection(QObject *parent = nullptr);

    QVariant user() const;
    void setUser(const QVariant &user);
    bool hasUser() const { return m_user.has_value(); }
    QString name() const;
    bool hasEmail() const { return m_user && m_user->email; }
    QString email() const { return m_user ? m_user->emailText() : QString(); }
    QUrl avatarSource() const { return m_user ? avatarSource(m_user->avatarUrl) : QUrl(); }
    bool hasBadge() const;
    QString badgeLabel() const;
    QString badgeSymbol() const;
    StatusColors::Tone badgeTone() const;
    bool hasPhone() const { return m_user && m_user->phone; }
    QString phone() const { return m_user ? m_user->phone.value_or(QString()) : QString(); }
    bool hasMemberSince() const { return m_user && m_user->createdAt; }
    QString memberSince() const;
    bool hasDetails() const { return hasPhone() || hasMemberSince(); }

    // The picture's address: only a complete web address is loaded; anything
    // else (absent, empty, malformed, a local file) keeps the placeholder.
    static QUrl avatarSource(const std::optional<QString> &avatarUrl);

Q_SIGNALS:
    void changed();

private:
    std::optional<UserModel> m_user;
};
