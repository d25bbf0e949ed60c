#pragma once

#include "account/backendclient.h"
#include "account/jsonreader.h"
#include "account/usermodel.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

// Why an account request failed: a URL-loading case, or a reply that did not
// decode. Only a refusal says anything about the tokens: every other failure
// (no connection, a broken TLS handshake, a proxy, a 5xx, a malformed reply)
// says only that the backend could not judge them this time.
struct RequestFailure
{
    std::optional<BackendError> urlError;
    std::optional<DecodingError> decodingError;
    int status = -1;      // the HTTP status when the backend answered
    bool refused = false; // the backend refused the token or the refresh

    bool isRefusal() const { return refused; }
    bool isUrlError() const { return urlError.has_value(); }
    bool isUrlError(BackendError::Code code) const { return urlError && urlError->code == code; }
    bool isConnectionFailure() const { return urlError && urlError->isConnectionFailure(); }

    QString description() const;          // console lines
    QString localizedDescription() const;  // texts for users
};

template <typename T>
struct RequestResult
{
    std::optional<T> value;
    RequestFailure failure;

    bool ok() const { return value.has_value(); }
    static RequestResult success(T v) { return {std::move(v), {}}; }
    static RequestResult failed(BackendError error, int status = -1, bool refused = false)
    {
        return {std::nullopt, {std::move(error), std::nullopt, status, refused}};
    }
    static RequestResult failed(DecodingError error, int status)
    {
        return {std::nullopt, {std::nullopt, std::move(error), status, false}};
    }
};

// The reply of GET "/auth/user".
struct UserProfileResponse
{
    UserModel profile;

    // Keys are converted from snake_case first, nested ones included.
    static std::optional<UserProfileResponse> decode(const QByteArray &body, DecodingError *error);
};

// The body of POST "/auth/refresh".
struct RefreshTokenRequest
{
    QString refresh_token;

    QByteArray encode() const; // {"refresh_token":"..."}, compact
};

struct RefreshTokenData
{
    QString access_token;
    QString refresh_token;
    qint64 expires_in = 0;
    qint64 expires_at = 0;
    UserModel user; // camelCase keys only
};

// The reply of POST "/auth/refresh"; keys exactly as written, no conversion.
struct RefreshTokenResponse
{
    bool success = false;
    RefreshTokenData data;

    static std::optional<RefreshTokenResponse> decode(const QByteArray &body, DecodingError *error);
};

struct TokenPair
{
    QString accessToken;
    QString refreshToken;
};

// The two account requests. They change no state; their only side effects are
// console lines, which carry a reply's status and size and at most a short,
// redacted excerpt of its body.
namespace BackendRequests {
// GET "/auth/user" with the access token; every status but 200 is a bad server
// response, and 401 and 403 also a refusal of the token.
QFuture<RequestResult<UserModel>> fetchUserProfile(BackendClient &client, const QString &accessToken);
// POST "/auth/refresh" with the refresh token in the body; 200 and 201 are
// accepted. A refusal: "success" false, or a 4xx other than 404 (no such
// endpoint), 408 and 429 (try later).
QFuture<RequestResult<TokenPair>> requestTokenRefresh(BackendClient &client, const QString &refreshToken);

bool isProfileRefusal(int status);
bool isRefreshRefusal(int status);
} // namespace BackendRequests
