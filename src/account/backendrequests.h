#pragma once

#include "account/backendclient.h"
#include "account/jsonreader.h"
#include "account/usermodel.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

// Why an account request failed: a URL-loading case, or a reply that did not
// decode.
struct RequestFailure
{
    std::optional<BackendError> urlError;
    std::optional<DecodingError> decodingError;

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
    static RequestResult failed(BackendError error) { return {std::nullopt, {std::move(error), std::nullopt}}; }
    static RequestResult failed(DecodingError error) { return {std::nullopt, {std::nullopt, std::move(error)}}; }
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
// console lines.
namespace BackendRequests {
// GET "/auth/user" with the access token; every status but 200 is a bad server response.
QFuture<RequestResult<UserModel>> fetchUserProfile(BackendClient &client, const QString &accessToken);
// POST "/auth/refresh" with the refresh token in the body; 200 and 201 are accepted.
QFuture<RequestResult<TokenPair>> requestTokenRefresh(BackendClient &client, const QString &refreshToken);
} // namespace BackendRequests
