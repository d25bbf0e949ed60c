#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Clock;

// The user's notes on a call, newest first, with the form that adds one.
// They stay on the device and in memory only, and live as long as their
// owner, the call's drafts: switching the page's tabs or pages keeps them,
// the typed text and whether the form is open.
class CommentsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY countChanged)
    Q_PROPERTY(QString newComment READ newComment WRITE setNewComment NOTIFY newCommentChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY newCommentChanged)
    Q_PROPERTY(bool isAddingComment READ isAddingComment NOTIFY isAddingCommentChanged)

public:
    struct Comment {
        QUuid id;
        QString content; // trimmed, never empty
        QString author;
        QDateTime timestamp;
    };

    enum Role { IdRole = Qt::UserRole + 1, ContentRole, AuthorRole, InitialRole, RelativeTimeRole };
    Q_ENUM(Role)

    static inline const QString author = QStringLiteral("You");

    explicit CommentsModel(QObject *parent = nullptr);
    explicit CommentsModel(std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~CommentsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_comments.size()); }
    const QList<Comment> &comments() const { return m_comments; }
    QString headerText() const;
    QString newComment() const { return m_newComment; }
    void setNewComment(const QString &text);
    bool canAdd() const { return !m_newComment.trimmed().isEmpty(); }
    bool isAddingComment() const { return m_isAddingComment; }

    Q_INVOKABLE void openForm();
    // Closes the form and discards the typed text.
    Q_INVOKABLE void cancel();
    // The typed text, trimmed, as the newest note; nothing for blank text.
    Q_INVOKABLE bool addComment();
    Q_INVOKABLE void deleteComment(const QString &id);
    // A new call: no notes, no typed text, the form closed.
    void clear();

Q_SIGNALS:
    void countChanged();
    void newCommentChanged();
    void isAddingCommentChanged();

private:
    void setAddingComment(bool adding);

    std::shared_ptr<Clock> m_clock;
    QList<Comment> m_comments;
    QString m_newComment;
    bool m_isAddingComment = false;
};
