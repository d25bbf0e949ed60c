/*
 * Keeps the newest call list in m_calls, and the shown rows together with the list they index in
 * m_shownCalls; derive recomputes the rows whenever the calls, the search or the order change.
 * Each derive bumps a shared atomic generation counter, and a result is applied only while it
 * still carries the current generation, so the latest change wins and overtaken work is dropped.
 * The synchronous path computes keys and rows inline; the background path copies its inputs into a
 * QtConcurrent task, which reuses stored sort keys when present and hands them back to be kept
 * alongside the rows.
 */
#include "history/zudihistorylistmodel.h"

#include <QtConcurrent/QtConcurrentRun>

ZudiHistoryListModel::ZudiHistoryListModel(QObject *parent) : QAbstractListModel(parent)
{
}

ZudiHistoryListModel::~ZudiHistoryListModel()
{
    // Whatever still runs stops at its next check.
    m_generation->fetch_add(1);
}

int ZudiHistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const UserZudiData *ZudiHistoryListModel::callAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    // The row maps into m_shownCalls rather than m_calls, so it stays valid while rows for a newer
    // list are still being derived.
    return &m_shownCalls.at(m_rows.at(row));
}

QVariant ZudiHistoryListModel::data(const QModelIndex &index, int role) const
{
    const UserZudiData *call = callAt(index.row());
    if (!call || index.parent().isValid())
        return {};
    switch (role) {
    case CallRole: return QVariant::fromValue(*call);
    case CallIdRole:
    case Qt::DisplayRole: return call->id;
    // Taken from the row's position on screen, so it changes with the order and the search.
    case IsEvenRole: return index.row() % 2 == 0;
    case DirectionRole: return call->direction;
    case StatusRole: return call->status;
    case FormattedDateRole: return call->formattedDate();
    case FormattedDurationRole: return call->formattedDuration();
    case MessageCountRole: return call->messageCount;
    case ActionItemCountRole:
        return call->summary && call->summary->actionItems ? int(call->summary->actionItems->size()) : 0;
    default: return {};
    }
}

QHash<int, QByteArray> ZudiHistoryListModel::roleNames() const
{
    return {
        {CallRole, "call"},
        {CallIdRole, "callId"},
        {IsEvenRole, "isEven"},
        {DirectionRole, "direction"},
        {StatusRole, "status"},
        {FormattedDateRole, "formattedDate"},
        {FormattedDurationRole, "formattedDuration"},
        {MessageCountRole, "messageCount"},
        {ActionItemCountRole, "actionItemCount"},
    };
}

void ZudiHistoryListModel::setCalls(const QList<UserZudiData> &calls)
{
    m_calls = calls;
    // Keys are positional, so the old ones are dropped; the transcript size chooses the path, e.g.
    // 600 calls of 1000 characters make 600000, above 524288, so Automatic derives in the
    // background.
    m_keys.reset();
    m_textSize = 0;
    for (const UserZudiData &call : m_calls) {
        if (call.transcription && call.transcription->text)
            m_textSize += call.transcription->text->size();
    }
    derive();
}

void ZudiHistoryListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    derive();
}

void ZudiHistoryListModel::setSortOrder(ZudiSortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    derive();
}

void ZudiHistoryListModel::setUpdating(bool updating)
{
    if (m_isUpdating == updating)
        return;
    m_isUpdating = updating;
    Q_EMIT isUpdatingChanged();
}

void ZudiHistoryListModel::derive()
{
    // fetch_add returns the old value, so with the counter at 3 this derivation is number 4.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    const bool background = m_mode == Mode::Background
        || (m_mode == Mode::Automatic && m_textSize > synchronousTextLimit);
    if (!background) {
        if (!m_keys)
            m_keys = ZudiHistoryFilter::sortKeys(m_calls);
        // Without a cancel callback apply always returns rows, so the dereference holds.
        setRows(*ZudiHistoryFilter::apply(m_calls, *m_keys, m_searchText, m_sortOrder), m_calls, generation);
        return;
    }
    setUpdating(true);
    struct Derived {
        QList<UserZudiData> calls; // the list the rows point into
        std::shared_ptr<const ZudiHistoryFilter::SortKeys> keys;
        std::optional<QList<int>> rows;
    };
    // The task captures copies and the shared counter, not this, so the worker never touches model
    // members.
    QtConcurrent::run([calls = m_calls, keys = m_keys, search = m_searchText, order = m_sortOrder,
                       latest = m_generation, generation]() mutable {
        // True once any later derive or the destructor has moved the counter.
        const auto cancelled = [&latest, generation] { return latest->load() != generation; };
        Derived derived;
        derived.calls = calls;
        derived.keys = keys ? keys : ZudiHistoryFilter::sortKeys(calls);
        if (!cancelled())
            derived.rows = ZudiHistoryFilter::apply(calls, *derived.keys, search, order, cancelled);
        return derived;
    }).then(this, [this, generation](const Derived &derived) {
        // Always on a later turn: the keystroke that asked returns at once,
        // even when the rows were ready before it did.
        QMetaObject::invokeMethod(
            this,
            [this, generation, derived] {
                // Checked again on the main thread, since another change may have come after the
                // worker finished; a cancelled run has no rows and is dropped too.
                if (generation != m_generation->load() || !derived.rows)
                    return;
                // The generation still matching means no setCalls came since, so these keys belong
                // to m_calls and are kept for later derivations.
                m_keys = derived.keys;
                setRows(*derived.rows, derived.calls, generation);
            },
            Qt::QueuedConnection);
    });
}

void ZudiHistoryListModel::setRows(QList<int> rows, const QList<UserZudiData> &calls, quint64 generation)
{
    if (generation != m_generation->load())
        return;
    const int before = count();
    // A reset, since the rows can change wholesale; isUpdating is cleared only when rows land, so
    // an overtaken run leaves it set until its successor lands.
    beginResetModel();
    m_rows = std::move(rows);
    m_shownCalls = calls;
    endResetModel();
    setUpdating(false);
    // countChanged fires only when the number of rows differs; rowsDerived fires on every landing.
    if (before != count())
        Q_EMIT countChanged();
    Q_EMIT rowsDerived();
}
