#pragma once

#include "history/zudihistoryfilter.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>

// The rows of the call-history table: the calls the search keeps, in the
// chosen order, one row per call. Every change of the calls, the search or
// the order derives the rows anew from the full list.
//
// A small list is derived at once; a large one (more transcript text than
// synchronousTextLimit) on a background thread, so that typing in the search
// field never holds up the window: the table keeps showing the last rows until
// the new ones are ready, and a derivation that a newer change overtook stops
// and is dropped. Rows are positions in one list and are only ever read in
// that list: when the calls are replaced, the rows on screen keep reading the
// list they were derived from until the new list's rows take their place.
class ZudiHistoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the call-history page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY isUpdatingChanged)

public:
    enum Role {
        CallRole = Qt::UserRole + 1, // the UserZudiData
        CallIdRole,
        IsEvenRole,
        DirectionRole,
        StatusRole,
        FormattedDateRole,
        FormattedDurationRole,
        MessageCountRole,
        ActionItemCountRole, // 0 when the summary has no action items
    };

    // Characters of transcript text up to which the rows are derived at once.
    static constexpr qsizetype synchronousTextLimit = 512 * 1024;

    explicit ZudiHistoryListModel(QObject *parent = nullptr);
    ~ZudiHistoryListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    bool isUpdating() const { return m_isUpdating; }
    // The call of a row; null outside the rows.
    const UserZudiData *callAt(int row) const;
    // The rows, as positions in calls(): the list they were derived from,
    // which is the newest one given once they are in place.
    const QList<int> &rows() const { return m_rows; }
    const QList<UserZudiData> &calls() const { return m_shownCalls; }

    void setCalls(const QList<UserZudiData> &calls);
    void setSearchText(const QString &text);
    void setSortOrder(ZudiSortOrder order);
    QString searchText() const { return m_searchText; }
    ZudiSortOrder sortOrder() const { return m_sortOrder; }

    // Always derive at once, or always in the background (tests, the bench).
    enum class Mode { Automatic, Synchronous, Background };
    void setMode(Mode mode) { m_mode = mode; }

Q_SIGNALS:
    void countChanged();
    void isUpdatingChanged();
    // New rows are in place.
    void rowsDerived();

private:
    void derive();
    void setRows(QList<int> rows, const QList<UserZudiData> &calls, quint64 generation);
    void setUpdating(bool updating);

    // The newest list given: what every derivation reads.
    QList<UserZudiData> m_calls;
    // The list m_rows point into, replaced together with them.
    QList<UserZudiData> m_shownCalls;
    std::shared_ptr<const ZudiHistoryFilter::SortKeys> m_keys;
    qsizetype m_textSize = 0;
    QString m_searchText;
    ZudiSortOrder m_sortOrder = ZudiSortOrder::DateDescending;
    QList<int> m_rows;
    Mode m_mode = Mode::Automatic;
    bool m_isUpdating = false;
    // The newest derivation; older ones in flight stop when they see it moved.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
};
