#pragma once

#include "history/userzudidata.h"
#include "history/zudihistorycache.h"
#include "history/zudihistoryfilter.h"
#include "history/zudihistorylistmodel.h"
#include "history/zudihistoryservice.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The call-history page's state and texts. Each page owns a service of its
// own, made once the page is given the signed-in session's cache; the page
// asks it to load when it comes on screen. The page keeps the search, the
// order and the call whose detail sheet is open; the table's rows come from
// the list model, derived from the service's calls.
class ZudiHistoryPage : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set once, by the page's view, from the session container.
    Q_PROPERTY(ZudiHistoryCache *cache READ cache WRITE setCache NOTIFY serviceChanged)
    Q_PROPERTY(ZudiHistoryService *service READ service NOTIFY serviceChanged)
    Q_PROPERTY(ZudiHistoryListModel *calls READ calls CONSTANT)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // A ZudiHistoryPage.SortOrder.
    Q_PROPERTY(SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString sortTitle READ sortTitle NOTIFY sortOrderChanged)
    Q_PROPERTY(QString sortSymbol READ sortSymbol NOTIFY sortOrderChanged)
    // One map per order, in order: value, title, symbol, isSelected.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions NOTIFY sortOrderChanged)
    // One map per column of the table: title, width (-1: the rest).
    Q_PROPERTY(QVariantList columns READ columns CONSTANT)

    Q_PROPERTY(QString countText READ countText NOTIFY headerChanged)
    Q_PROPERTY(bool hasLastUpdated READ hasLastUpdated NOTIFY headerChanged)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY headerChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY headerChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY headerChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY headerChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY headerChanged)

    // The refresh menu, as updateRefreshMenu() found the cache.
    Q_PROPERTY(bool showsClearCache READ showsClearCache NOTIFY refreshMenuChanged)
    Q_PROPERTY(bool hasCacheExpiry READ hasCacheExpiry NOTIFY refreshMenuChanged)
    Q_PROPERTY(QString cacheExpiresText READ cacheExpiresText NOTIFY refreshMenuChanged)

    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The selected call (a copy, fixed while its sheet is open), or nothing.
    Q_PROPERTY(QVariant selectedCall READ selectedCall NOTIFY selectionChanged)

public:
    enum class SortOrder { DateDescending, DateAscending, Duration, Status };
    Q_ENUM(SortOrder)

    explicit ZudiHistoryPage(QObject *parent = nullptr);
    // Tests give the service's keychain, backend client and analytics.
    explicit ZudiHistoryPage(ZudiHistoryService::Environment environment, QObject *parent = nullptr);
    ~ZudiHistoryPage() override;

    // "Date (Newest)", "Date (Oldest)", "Duration", "Status".
    static QString title(SortOrder order);
    static QString symbol(SortOrder order);
    // Only an exact title gives an order.
    static std::optional<SortOrder> fromTitle(const QString &title);

    ZudiHistoryCache *cache() const { return m_cache; }
    void setCache(ZudiHistoryCache *cache);
    ZudiHistoryService *service() const { return m_service.get(); }
    ZudiHistoryListModel *calls() const { return m_calls.get(); }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    QString sortTitle() const { return title(m_sortOrder); }
    QString sortSymbol() const { return symbol(m_sortOrder); }
    QVariantList sortOptions() const;
    static QVariantList columns();

    QString countText() const;
    bool hasLastUpdated() const;
    QString updatedText() const;
    bool isLoading() const;
    bool showsEmptyState() const;
    bool hasError() const;
    QString errorMessage() const;

    bool showsClearCache() const { return m_showsClearCache; }
    bool hasCacheExpiry() const { return m_cacheExpiry.has_value(); }
    QString cacheExpiresText() const;

    bool hasSelection() const { return m_selected.has_value(); }
    QVariant selectedCall() const;
    const std::optional<UserZudiData> &selected() const { return m_selected; }

    void classBegin() override {}
    void componentComplete() override {}

    // The page came on screen.
    Q_INVOKABLE void appeared();
    // "Refresh from Server", "Clear Cache & Refresh", "Dismiss".
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void clearCacheAndRefresh();
    Q_INVOKABLE void dismissError();
    // Reads the cache's state for the refresh menu's items.
    Q_INVOKABLE void updateRefreshMenu();
    // A row was clicked: its call's sheet opens.
    Q_INVOKABLE void selectRow(int row);
    // The sheet closed.
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void serviceChanged();
    void searchTextChanged();
    void sortOrderChanged();
    void headerChanged();
    void refreshMenuChanged();
    void selectionChanged();

private:
    QDateTime now() const;

    ZudiHistoryService::Environment m_environment;
    QPointer<ZudiHistoryCache> m_cache;
    std::unique_ptr<ZudiHistoryService> m_service;
    std::unique_ptr<ZudiHistoryListModel> m_calls;
    QString m_searchText;
    SortOrder m_sortOrder = SortOrder::DateDescending;
    std::optional<UserZudiData> m_selected;
    bool m_showsClearCache = false;
    std::optional<QDateTime> m_cacheExpiry;
    bool m_appeared = false;
};
