/*
 * Keeps the notes in a list with the newest at row 0 and serves each note's id, text, author,
 * initial and relative time as list-model roles. The form's typed text and open state sit beside
 * the list. addComment trims the typed text, prepends a note stamped by the held clock, then
 * empties the text and closes the form; cancel resets the text and form, and clear also drops
 * every note. count and headerText share countChanged, which each insertion, removal or reset
 * emits after the model's own end call.
 */
#include "ui/chat/commentsmodel.h"

#include "platform/clock.h"
#include "ui/chat/chatformat.h"

// The default reads the system clock; the other constructor takes any Clock, so a fixed one can
// stand behind every timestamp and relative time.
CommentsModel::CommentsModel(QObject *parent) : CommentsModel(std::make_shared<SystemClock>(), parent) {}

CommentsModel::CommentsModel(std::shared_ptr<Clock> clock, QObject *parent)
    : QAbstractListModel(parent), m_clock(std::move(clock))
{
}

CommentsModel::~CommentsModel() = default;

int CommentsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CommentsModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of other models, rows out of range and child indexes, so at() below only
    // sees a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Comment &comment = m_comments.at(index.row());
    switch (role) {
    case IdRole: return comment.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case ContentRole: return comment.content;
    case AuthorRole: return comment.author;
    case InitialRole: return ChatFormat::authorInitial(comment.author);
    // Worked out whenever a row is drawn; nothing refreshes it on a timer.
    case RelativeTimeRole: return ChatFormat::relativeTime(comment.timestamp, m_clock->now());
    default: return {};
    }
}

QHash<int, QByteArray> CommentsModel::roleNames() const
{
    return {{IdRole, "commentId"},
            {ContentRole, "content"},
            {AuthorRole, "author"},
            {InitialRole, "initial"},
            {RelativeTimeRole, "relativeTime"}};
}

QString CommentsModel::headerText() const
{
    // Counts every note, so the header changes only together with countChanged.
    return ChatFormat::countedTitle(QStringLiteral("Comments"), count());
}

void CommentsModel::setNewComment(const QString &text)
{
    if (m_newComment == text)
        return;
    m_newComment = text;
    Q_EMIT newCommentChanged();
}

void CommentsModel::setAddingComment(bool adding)
{
    if (m_isAddingComment == adding)
        return;
    m_isAddingComment = adding;
    Q_EMIT isAddingCommentChanged();
}

void CommentsModel::openForm()
{
    setAddingComment(true);
}

void CommentsModel::cancel()
{
    setAddingComment(false);
    setNewComment(QString());
}

bool CommentsModel::addComment()
{
    // Only trimmed text is stored, which keeps every note's content non-empty; text of spaces
    // returns false and leaves the form and the typed text as they were.
    const QString content = m_newComment.trimmed();
    if (content.isEmpty())
        return false;
    // Row 0 because the list is newest first; the begin and end calls must bracket the prepend so
    // that views shift their rows.
    beginInsertRows(QModelIndex(), 0, 0);
    m_comments.prepend(Comment{QUuid::createUuid(), content, author, m_clock->now()});
    endInsertRows();
    Q_EMIT countChanged();
    // The text is cleared before the form closes: newCommentChanged (canAdd now false) comes
    // before isAddingCommentChanged.
    setNewComment(QString());
    setAddingComment(false);
    return true;
}

void CommentsModel::deleteComment(const QString &id)
{
    const QUuid uuid(id);
    // Walks from the last row back so that removing a row does not shift the rows still to be
    // checked; every row with the id goes, each with its own remove and countChanged.
    for (qsizetype row = m_comments.size() - 1; row >= 0; --row) {
        if (m_comments.at(row).id != uuid)
            continue;
        beginRemoveRows(QModelIndex(), int(row), int(row));
        m_comments.removeAt(row);
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

void CommentsModel::clear()
{
    // Resets only when there is something to drop, so an empty list emits no countChanged; the
    // typed text and the form are reset either way.
    if (!m_comments.isEmpty()) {
        beginResetModel();
        m_comments.clear();
        endResetModel();
        Q_EMIT countChanged();
    }
    setNewComment(QString());
    setAddingComment(false);
}
