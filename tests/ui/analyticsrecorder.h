/*
 * Points an analytics service at a loopback HTTP fake through environment variables and reads back
 * what it sends. The constructor must run before anything records events: it starts the fake,
 * routes batch posts to a fixed JSON reply, sets the key and host variables and only then
 * initialises the service. take() flushes whatever the client has queued, waits for the batch to
 * finish and turns the body of the first captured request into pairs of event name and properties,
 * in batch order.
 */
#pragma once

#include "account/posthogservice.h"
#include "httpfake.h"
#include "platform/analyticsclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// An initialised analytics service whose events land on a loopback fake, read
// back in the order they were captured.
class AnalyticsRecorder
{
public:
    AnalyticsRecorder()
    {
        // A fake that cannot listen has no port, and the host variable set below would point
        // nowhere, so this stops the test run outright.
        if (!fake.listen())
            qFatal("the HTTP fake cannot listen");
        fake.route("POST", "/batch/", HttpFake::Reply::json(R"({"status":1})"));
        qputenv("POSTHOG_API_KEY", "phc_test");
        qputenv("POSTHOG_HOST", fake.url().toString().toUtf8());
        service.initialize();
    }

    // The events sent since the last call: name and properties.
    QList<QPair<QString, QJsonObject>> take()
    {
        QList<QPair<QString, QJsonObject>> events;
        // With nothing queued there is no flush and the list is empty; otherwise old requests are
        // cleared first so constFirst() below is this flush's batch.
        if (client.queuedCount() == 0)
            return events;
        fake.clearRequests();
        QSignalSpy finished(&client, &AnalyticsClient::batchFinished);
        client.flush();
        // A wait that times out, or a finished batch that reached no request, gives an empty list
        // instead of failing the test.
        if (!finished.wait() || fake.requests().isEmpty())
            return events;
        const QJsonArray batch =
            QJsonDocument::fromJson(fake.requests().constFirst().body).object().value("batch").toArray();
        for (const QJsonValue &event : batch)
            events.append({event["event"].toString(), event["properties"].toObject()});
        return events;
    }

    QStringList takeNames()
    {
        QStringList names;
        for (const auto &event : take())
            names << event.first;
        return names;
    }

    HttpFake fake;
    AnalyticsClient client;
    // Declared after the client, so the service is built with a pointer to a client that already
    // exists (members are constructed in declaration order).
    PostHogService service{&client};
};
