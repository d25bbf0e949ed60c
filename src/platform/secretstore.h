#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The platform's secret store: items identified by a service name and an
// account name, holding bytes. Answers carry no messages; an implementation
// logs its own failures once.
class SecretStore
{
public:
    enum class Status { Success, NotFound, Duplicate, Failure };

    virtual ~SecretStore() = default;

    virtual Status add(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual Status update(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual Status read(const QString &service, const QString &account, QByteArray *data) = 0;
    virtual Status remove(const QString &service, const QString &account) = 0;
    virtual Status removeAll(const QString &service) = 0;
    virtual Status accounts(const QString &service, QStringList *accounts) = 0;
    // Whether a store answers at all, asked without prompting the user.
    virtual bool isAvailable() { return true; }
};
