#pragma once

#include "agent/localtool.h"
#include "agent/localtoolerror.h"
#include "agent/remotetoolservice.h"
#include "mcp/mcpremotetool.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <exception>
#include <memory>

// A remote tool that is never run here.
class StubRemoteTool : public MCPRemoteTool
{
public:
    using MCPRemoteTool::MCPRemoteTool;
    QFuture<LocalToolResult> execute(const QVariantMap &, const std::optional<QString> &) override
    {
        return QtFuture::makeReadyFuture(LocalToolResult{true, QStringLiteral("ok"), std::nullopt, std::nullopt});
    }
};

// A built-in-style tool under any identifier.
class StubTool : public LocalTool
{
public:
    explicit StubTool(const QString &identifier) : LocalTool(identifier, identifier, QStringLiteral("stub")) {}
    QFuture<LocalToolResult> execute(const QVariantMap &, const std::optional<QString> &) override
    {
        return QtFuture::makeReadyFuture(LocalToolResult{true, QStringLiteral("ok"), std::nullopt, std::nullopt});
    }
};

// A remote-server service whose tool list the test sets.
class FakeRemoteService : public RemoteToolService
{
public:
    QList<std::shared_ptr<LocalTool>> tools;
    QList<std::shared_ptr<LocalTool>> remoteTools() const override { return tools; }
    using RemoteToolService::notifyToolsChanged;
};

// A tool whose run the test scripts: what it answers, whether it fails and how,
// how long it takes, or whether the test ends it. It records what it was handed.
class ScriptedTool : public LocalTool
{
public:
    enum class Outcome { Answer, ThrowNow, FailLater, Cancel, Hold };

    explicit ScriptedTool(const QString &identifier, const QString &name = QString())
        : LocalTool(identifier, name.isEmpty() ? identifier : name, QStringLiteral("scripted"))
    {
    }

    Outcome outcome = Outcome::Answer;
    LocalToolResult answer{true, QStringLiteral("done"), std::nullopt, std::nullopt};
    std::exception_ptr error;
    int delayMs = 0;
    // Without a key it fails the way the service tools do.
    bool needsKey = false;

    int runs = 0;
    QVariantMap lastParameters;
    std::optional<QString> lastApiKey;
    // With Outcome::Hold: the last run, left for the test to end.
    std::shared_ptr<QPromise<LocalToolResult>> held;

    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override
    {
        ++runs;
        lastParameters = parameters;
        lastApiKey = apiKey;
        if (needsKey && !apiKey)
            throw LocalToolError::missingAPIKey(name());
        if (outcome == Outcome::ThrowNow)
            std::rethrow_exception(error);

        auto promise = std::make_shared<QPromise<LocalToolResult>>();
        QFuture<LocalToolResult> future = promise->future();
        promise->start();
        if (outcome == Outcome::Hold) {
            held = promise;
            return future;
        }
        auto finish = [promise, outcome = outcome, answer = answer, error = error] {
            switch (outcome) {
            case Outcome::Answer: promise->addResult(answer); break;
            case Outcome::FailLater: promise->setException(error); break;
            case Outcome::Cancel: promise->future().cancel(); break;
            case Outcome::ThrowNow:
            case Outcome::Hold: break;
            }
            promise->finish();
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, finish);
        else
            finish();
        return future;
    }
};
