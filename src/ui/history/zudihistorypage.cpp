/*
 * Stands between the history page's QML and a ZudiHistoryService made on the first setCache,
 * passing the service's calls to a list model that filters by search text and sorts by the chosen
 * order, and turning the service's state into header texts. Until a cache is set, every
 * service-based getter gives an empty or false value and the actions do nothing. appeared and
 * setCache may come in either order; whichever comes second starts the first load. The sheet shows
 * a copy of the selected call, so it stays while the list changes and goes only by clearSelection
 * or the end of the session.
 */
#include "ui/history/zudihistorypage.h"

#include "platform/clock.h"
#include "ui/history/relativetimeformat.h"

ZudiHistoryPage::ZudiHistoryPage(QObject *parent) : ZudiHistoryPage(ZudiHistoryService::Environment{}, parent)
{
}

ZudiHistoryPage::ZudiHistoryPage(ZudiHistoryService::Environment environment, QObject *parent)
    : QObject(parent), m_environment(environment), m_calls(std::make_unique<ZudiHistoryListModel>())
{
}

ZudiHistoryPage::~ZudiHistoryPage()
{
    // The service first: nothing it still receives may reach the table.
    m_service.reset();
}

QString ZudiHistoryPage::title(SortOrder order)
{
    switch (order) {
    case SortOrder::DateDescending: return QStringLiteral("Date (Newest)");
    case SortOrder::DateAscending: return QStringLiteral("Date (Oldest)");
    case SortOrder::Duration: return QStringLiteral("Duration");
    case SortOrder::Status: return QStringLiteral("Status");
    }
    // Reached only by a value outside the four orders, which has an empty title.
    return {};
}

QString ZudiHistoryPage::symbol(SortOrder order)
{
    switch (order) {
    case SortOrder::DateDescending: return QStringLiteral("calendar.badge.minus");
    case SortOrder::DateAscending: return QStringLiteral("calendar.badge.plus");
    case SortOrder::Duration: return QStringLiteral("clock");
    case SortOrder::Status: return QStringLiteral("checkmark.circle");
    }
    return {};
}

std::optional<ZudiHistoryPage::SortOrder> ZudiHistoryPage::fromTitle(const QString &text)
{
    // Matches the exact title text; any other text gives no order.
    for (SortOrder order : {SortOrder::DateDescending, SortOrder::DateAscending, SortOrder::Duration, SortOrder::Status}) {
        if (title(order) == text)
            return order;
    }
    return std::nullopt;
}

void ZudiHistoryPage::setCache(ZudiHistoryCache *cache)
{
    // Only the first non-null cache is taken; later calls, even with another cache, change
    // nothing, so the connections below are made once.
    if (m_service || !cache)
        return;
    m_cache = cache;
    m_service = std::make_unique<ZudiHistoryService>(*cache, m_environment);
    ZudiHistoryService *service = m_service.get();
    connect(service, &ZudiHistoryService::callsChanged, this, [this] {
        // Each change hands the model the service's whole list again.
        m_calls->setCalls(m_service->calls());
        Q_EMIT headerChanged();
    });
    connect(service, &ZudiHistoryService::isLoadingChanged, this, &ZudiHistoryPage::headerChanged);
    connect(service, &ZudiHistoryService::errorMessageChanged, this, &ZudiHistoryPage::headerChanged);
    connect(service, &ZudiHistoryService::lastUpdatedChanged, this, &ZudiHistoryPage::headerChanged);
    // Signed out: the open sheet goes with the list.
    connect(cache, &ZudiHistoryCache::sessionEnded, this, &ZudiHistoryPage::clearSelection);
    // Fills the list from what the service already holds, before any load.
    m_calls->setCalls(service->calls());
    Q_EMIT serviceChanged();
    Q_EMIT headerChanged();
    // The page already appeared before the cache came, so the load starts here; otherwise
    // appeared() starts it.
    if (m_appeared)
        m_service->loadZudiHistory();
}

void ZudiHistoryPage::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_calls->setSearchText(text);
    Q_EMIT searchTextChanged();
}

void ZudiHistoryPage::setSortOrder(SortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    m_calls->setSortOrder(static_cast<ZudiSortOrder>(order));
    Q_EMIT sortOrderChanged();
}

QVariantList ZudiHistoryPage::sortOptions() const
{
    QVariantList options;
    for (SortOrder order : {SortOrder::DateDescending, SortOrder::DateAscending, SortOrder::Duration, SortOrder::Status}) {
        // Built anew at each read; isSelected marks the current order.
        options.append(QVariantMap{{QStringLiteral("value"), QVariant::fromValue(order)},
                                   {QStringLiteral("title"), title(order)},
                                   {QStringLiteral("symbol"), symbol(order)},
                                   {QStringLiteral("isSelected"), order == m_sortOrder}});
    }
    return options;
}

QVariantList ZudiHistoryPage::columns()
{
    const auto column = [](const QString &title, int width) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("width"), width}};
    };
    return {column(QStringLiteral("Type"), 60),     column(QStringLiteral("Date"), 160),
            column(QStringLiteral("Duration"), 80), column(QStringLiteral("Status"), 100),
            column(QStringLiteral("Messages"), 80), column(QStringLiteral("Actions"), 80),
            column(QStringLiteral("Preview"), -1),  column(QString(), 60)};
}

QDateTime ZudiHistoryPage::now() const
{
    // The cache's clock, when there is one, so relative texts agree with the times the cache
    // keeps; the system's UTC time otherwise.
    return m_cache ? m_cache->clock()->now() : QDateTime::currentDateTimeUtc();
}

QString ZudiHistoryPage::countText() const
{
    // The whole list, whatever the search keeps; the plural for every number.
    return QString::number(m_service ? m_service->count() : 0) + QStringLiteral(" calls");
}

bool ZudiHistoryPage::hasLastUpdated() const
{
    return m_service && m_service->lastUpdated().has_value();
}

QString ZudiHistoryPage::updatedText() const
{
    if (!hasLastUpdated())
        return {};
    // A last update 300 seconds ago reads "Updated 5 min. ago".
    return QStringLiteral("Updated ") + RelativeTimeFormat::abbreviated(*m_service->lastUpdated(), now());
}

bool ZudiHistoryPage::isLoading() const
{
    return m_service && m_service->isLoading();
}

bool ZudiHistoryPage::showsEmptyState() const
{
    // No empty state while a load runs, so a first load does not flash it.
    return !m_service || (m_service->calls().isEmpty() && !m_service->isLoading());
}

bool ZudiHistoryPage::hasError() const
{
    return m_service && m_service->errorMessage().has_value();
}

QString ZudiHistoryPage::errorMessage() const
{
    return m_service ? m_service->errorMessage().value_or(QString()) : QString();
}

QString ZudiHistoryPage::cacheExpiresText() const
{
    // m_cacheExpiry is only set by updateRefreshMenu, so the text stays empty until that has run.
    if (!m_cacheExpiry)
        return {};
    return QStringLiteral("Cache expires ") + RelativeTimeFormat::abbreviated(*m_cacheExpiry, now());
}

QVariant ZudiHistoryPage::selectedCall() const
{
    return m_selected ? QVariant::fromValue(*m_selected) : QVariant();
}

void ZudiHistoryPage::appeared()
{
    m_appeared = true;
    if (m_service)
        m_service->loadZudiHistory();
}

void ZudiHistoryPage::refresh()
{
    if (m_service)
        m_service->refreshZudiHistory();
}

void ZudiHistoryPage::clearCacheAndRefresh()
{
    if (!m_service)
        return;
    m_service->forceRefresh();
    // The forced refresh changes the cache, so the menu's state is read again.
    updateRefreshMenu();
}

void ZudiHistoryPage::dismissError()
{
    if (m_service)
        m_service->clearErrorMessage();
}

void ZudiHistoryPage::updateRefreshMenu()
{
    if (!m_service)
        return;
    // Read at this moment only; the menu does not follow later cache changes until the next call.
    m_showsClearCache = m_service->isCacheValid();
    m_cacheExpiry = m_service->getCacheInfo().expiry;
    Q_EMIT refreshMenuChanged();
}

void ZudiHistoryPage::selectRow(int row)
{
    const UserZudiData *call = m_calls->callAt(row);
    // A row with no call leaves the selection as it is.
    if (!call)
        return;
    // A copy, so the sheet keeps its call while the list is sorted, filtered or reloaded.
    m_selected = *call;
    Q_EMIT selectionChanged();
}

void ZudiHistoryPage::clearSelection()
{
    // Emits only when a call was selected.
    if (!m_selected)
        return;
    m_selected.reset();
    Q_EMIT selectionChanged();
}
