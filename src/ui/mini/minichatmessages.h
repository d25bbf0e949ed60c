#pragma once

#include <QSet>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The mini chat's rows: the last ten messages of the chat, oldest first, with
// the chat's roles plus whether a message is long enough to collapse and
// whether the user expanded it. Ids stay expanded while the rows exist, also
// when their message leaves the last ten.
class MiniChatMessages : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The mini chat's rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int shownCount = 10;
    enum Role {
        IsCollapsibleRole = Qt::UserRole + 100,
        IsExpandedRole,
    };

    explicit MiniChatMessages(QObject *parent = nullptr);

    // The first of the chat's rows that is shown.
    static int firstShownRow(int messageCount);

    void setSourceModel(QAbstractItemModel *model) override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    bool isExpanded(const QString &id) const { return m_expanded.contains(id); }
    void toggleExpanded(const QString &id);

Q_SIGNALS:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void refilter();

    QSet<QString> m_expanded;
    QMetaObject::Connection m_sourceConnections[3];
};
