#pragma once

#include <QString>

// The errors of the live analysis model, with the texts the screens show.
struct SummaryModelError {
    enum class Kind { serverError, requestError, invalidURL, invalidResponse, decodingError, websocketNotConnected };

    Kind kind = Kind::websocketNotConnected;
    int statusCode = 0;        // serverError
    QString underlyingError;   // requestError: the cause's own description

    static SummaryModelError serverError(int statusCode) { return {Kind::serverError, statusCode, {}}; }
    static SummaryModelError requestError(const QString &underlying) { return {Kind::requestError, 0, underlying}; }
    static SummaryModelError invalidURL() { return {Kind::invalidURL, 0, {}}; }
    static SummaryModelError invalidResponse() { return {Kind::invalidResponse, 0, {}}; }
    static SummaryModelError decodingError() { return {Kind::decodingError, 0, {}}; }
    static SummaryModelError websocketNotConnected() { return {Kind::websocketNotConnected, 0, {}}; }

    QString description() const;
};
