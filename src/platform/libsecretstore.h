#pragma once

#include "platform/secretstore.h"

#include <atomic>

// SecretStore on the freedesktop Secret Service (libsecret): one schema with
// the attributes "service" and "account", items in the default collection.
// There is never a fallback to a plain file: when no Secret Service answers,
// every operation fails and one line says why.
class LibsecretStore : public SecretStore
{
public:
    Status add(const QString &service, const QString &account, const QByteArray &data) override;
    Status update(const QString &service, const QString &account, const QByteArray &data) override;
    Status read(const QString &service, const QString &account, QByteArray *data) override;
    Status remove(const QString &service, const QString &account) override;
    Status removeAll(const QString &service) override;
    Status accounts(const QString &service, QStringList *accounts) override;
    bool isAvailable() override;

private:
    // add() and update(): stores only when the item's presence is as expected.
    Status storeIf(bool mustExist, const char *operation, const QString &service, const QString &account,
                   const QByteArray &data);
    Status store(const QString &service, const QString &account, const QByteArray &data);
    void reportUnavailable(const char *operation, const QString &why);
    // The store is used from the main thread and from worker tasks alike.
    std::atomic_bool m_reported = false;
};
