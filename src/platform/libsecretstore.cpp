/*
 * Maps the SecretStore operations onto libsecret's blocking password calls. Every item is keyed by
 * a "service" and an "account" attribute under one schema. Each operation builds a fresh attribute
 * table, makes one synchronous call, frees the table, and turns a set GError into Failure. An item
 * that is simply absent becomes NotFound. add() and update() first search for the item to check
 * whether it exists, then write through store(). Only the first error logs a warning for the
 * object's lifetime; later ones fail silently.
 */
#include "platform/libsecretstore.h"

#include <QDebug>

#undef signals
#include <libsecret/secret.h>

namespace {
const SecretSchema *schema()
{
    // Static, so the pointer stays valid for every call; the entry with a null name ends the
    // attribute list.
    static const SecretSchema s = {
        "com.lumenquay.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Owns the GError that a libsecret call may set and frees it at scope end, so every early return
// releases it.
struct ErrorHolder {
    GError *error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    QString text() const { return error ? QString::fromUtf8(error->message) : QString(); }
};

// The caller owns the returned table, whose keys and values are g_strdup copies freed by the
// table. A null account leaves that attribute out, so the table matches every account of the
// service.
GHashTable *attributesFor(const QString &service, const QString *account)
{
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    if (account)
        g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return attributes;
}

// Items matching the attributes, unlocked on the way.
GList *search(const QString &service, const QString *account, bool all, ErrorHolder &err)
{
    GHashTable *attributes = attributesFor(service, account);
    // UNLOCK lets the search unlock a locked collection; ALL returns every match instead of only
    // the first.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | (all ? SECRET_SEARCH_ALL : 0));
    GList *items = secret_password_searchv_sync(schema(), attributes, flags, nullptr, &err.error);
    g_hash_table_unref(attributes);
    return items;
}
} // namespace

// exchange() returns the previous value, so exactly one caller, on whatever thread, ever prints
// the warning.
void LibsecretStore::reportUnavailable(const char *operation, const QString &why)
{
    if (m_reported.exchange(true))
        return;
    qWarning().noquote() << QStringLiteral("❌ [Keyring] The Secret Service is not available (%1): %2. "
                                           "Secrets are neither stored nor read; start a Secret Service "
                                           "such as gnome-keyring or KWallet.")
                                .arg(QString::fromLatin1(operation), why);
}

SecretStore::Status LibsecretStore::store(const QString &service, const QString &account, const QByteArray &data)
{
    ErrorHolder err;
    GHashTable *attributes = attributesFor(service, &account);
    // The label keyring tools show, e.g. "mail: alice".
    const QByteArray label = QStringLiteral("%1: %2").arg(service, account).toUtf8();
    // When an item with the same attributes already exists, libsecret overwrites it; this is why
    // store() serves both add() and update().
    const gboolean ok = secret_password_storev_sync(schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                    label.constData(), data.constData(), nullptr, &err.error);
    g_hash_table_unref(attributes);
    if (!ok) {
        reportUnavailable("store", err.text());
        return Status::Failure;
    }
    return Status::Success;
}

SecretStore::Status LibsecretStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    return storeIf(false, "add", service, account, data);
}

SecretStore::Status LibsecretStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    return storeIf(true, "update", service, account, data);
}

SecretStore::Status LibsecretStore::storeIf(bool mustExist, const char *operation, const QString &service,
                                            const QString &account, const QByteArray &data)
{
    // The value is text by contract; a NUL byte would cut it short.
    if (data.contains('\0'))
        return Status::Failure;
    ErrorHolder err;
    // One match is enough to tell whether the item exists, so all is false.
    GList *items = search(service, &account, false, err);
    if (err.error) {
        reportUnavailable(operation, err.text());
        return Status::Failure;
    }
    const bool exists = items != nullptr;
    g_list_free_full(items, g_object_unref);
    // add() on an existing item gives Duplicate, and update() on a missing one gives NotFound.
    // Otherwise the write goes ahead.
    if (exists != mustExist)
        return exists ? Status::Duplicate : Status::NotFound;
    return store(service, account, data);
}

SecretStore::Status LibsecretStore::read(const QString &service, const QString &account, QByteArray *data)
{
    ErrorHolder err;
    GHashTable *attributes = attributesFor(service, &account);
    // The error is checked before the value: a null value with no error only means there is no
    // such item.
    gchar *value = secret_password_lookupv_sync(schema(), attributes, nullptr, &err.error);
    g_hash_table_unref(attributes);
    if (err.error) {
        reportUnavailable("read", err.text());
        return Status::Failure;
    }
    if (!value)
        return Status::NotFound;
    *data = QByteArray(value);
    // The bytes were copied into the QByteArray above and are released with libsecret's own free
    // call.
    secret_password_free(value);
    return Status::Success;
}

SecretStore::Status LibsecretStore::remove(const QString &service, const QString &account)
{
    ErrorHolder err;
    GHashTable *attributes = attributesFor(service, &account);
    const gboolean removed = secret_password_clearv_sync(schema(), attributes, nullptr, &err.error);
    g_hash_table_unref(attributes);
    if (err.error) {
        reportUnavailable("delete", err.text());
        return Status::Failure;
    }
    // clearv returns false with no error when nothing matched.
    return removed ? Status::Success : Status::NotFound;
}

SecretStore::Status LibsecretStore::removeAll(const QString &service)
{
    ErrorHolder err;
    // Without an account attribute, every item of the service matches and is cleared.
    GHashTable *attributes = attributesFor(service, nullptr);
    const gboolean removed = secret_password_clearv_sync(schema(), attributes, nullptr, &err.error);
    g_hash_table_unref(attributes);
    if (err.error) {
        reportUnavailable("delete all", err.text());
        return Status::Failure;
    }
    return removed ? Status::Success : Status::NotFound;
}

SecretStore::Status LibsecretStore::accounts(const QString &service, QStringList *accounts)
{
    ErrorHolder err;
    GList *items = search(service, nullptr, true, err);
    if (err.error) {
        reportUnavailable("list", err.text());
        return Status::Failure;
    }
    // Results are appended to whatever the list already holds, in the search's order. Items
    // without an "account" attribute are skipped.
    for (GList *l = items; l; l = l->next) {
        // The attribute table comes back with its own reference and is unreffed after the lookup.
        GHashTable *attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
        if (!attributes)
            continue;
        const auto *account = static_cast<const gchar *>(g_hash_table_lookup(attributes, "account"));
        if (account)
            accounts->append(QString::fromUtf8(account));
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    // Success even when no item matched; the list is then left as it was.
    return Status::Success;
}

bool LibsecretStore::isAvailable()
{
    // A search that neither unlocks nor loads secrets: it fails only when no
    // Secret Service answers on the session bus.
    ErrorHolder err;
    GHashTable *attributes = attributesFor(QStringLiteral("availability-probe"), nullptr);
    GList *items = secret_password_searchv_sync(schema(), attributes, SECRET_SEARCH_NONE, nullptr, &err.error);
    g_hash_table_unref(attributes);
    g_list_free_full(items, g_object_unref);
    if (err.error) {
        reportUnavailable("probe", err.text());
        return false;
    }
    return true;
}
