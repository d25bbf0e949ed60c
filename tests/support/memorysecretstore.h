/*
 * Keeps secrets in memory, keyed by a (service, account) pair, with the same status results as a
 * real store; reads counts every read() call, successful or not.
 */
#pragma once

#include "platform/secretstore.h"

#include <QMap>
#include <QPair>

// A secret store in memory that counts its reads.
class MemorySecretStore : public SecretStore
{
public:
    QMap<QPair<QString, QString>, QByteArray> items;
    int reads = 0;

    Status add(const QString &service, const QString &account, const QByteArray &data) override
    {
        // Adding an existing pair fails with Duplicate instead of overwriting; update() is the
        // call that replaces.
        if (items.contains({service, account}))
            return Status::Duplicate;
        items.insert({service, account}, data);
        return Status::Success;
    }
    Status update(const QString &service, const QString &account, const QByteArray &data) override
    {
        if (!items.contains({service, account}))
            return Status::NotFound;
        items.insert({service, account}, data);
        return Status::Success;
    }
    Status read(const QString &service, const QString &account, QByteArray *data) override
    {
        // Counted before the lookup, so a NotFound read counts too.
        ++reads;
        if (!items.contains({service, account}))
            return Status::NotFound;
        *data = items.value({service, account});
        return Status::Success;
    }
    Status remove(const QString &service, const QString &account) override
    {
        return items.remove({service, account}) ? Status::Success : Status::NotFound;
    }
    Status removeAll(const QString &service) override
    {
        // Iterates a copy of the keys, so removing entries inside the loop is allowed; a service
        // with no entries still returns Success.
        for (const auto &key : items.keys()) {
            if (key.first == service)
                items.remove(key);
        }
        return Status::Success;
    }
    Status accounts(const QString &service, QStringList *accounts) override
    {
        // Appends without clearing the caller's list; names come in the map's key order.
        for (const auto &key : items.keys()) {
            if (key.first == service)
                accounts->append(key.second);
        }
        return Status::Success;
    }
};
