/*
 * Turns backend replies for the two account requests into typed results. Each request builds its
 * QNetworkRequest through BackendClient, sends it, and in a continuation sorts the BackendReply
 * into one of three outcomes. A transport failure is passed through unchanged. A status that is
 * not accepted becomes a BackendError carrying the status and whether it counts as a refusal.
 * Otherwise the body goes to the matching response type's decode. The decoders read every field
 * first and check the top reader's ok() only once, at the end. RequestFailure then renders
 * whichever error it holds for the console or for users.
 */
#include "account/backendrequests.h"

#include "platform/console.h"
#include "platform/redaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

QString RequestFailure::description() const
{
    // A URL error takes precedence when both are set, though the failed factories in RequestResult
    // only ever set one of them.
    if (urlError) {
        QString text = QStringLiteral("URLError(%1)").arg(urlError->localizedDescription());
        // For a named code with a non-empty detail the text becomes "URLError(<description>)
        // [<detail>]"; Other never gets the bracket, and neither does an empty detail.
        if (urlError->code != BackendError::Code::Other && !urlError->detail.isEmpty())
            text += QStringLiteral(" [%1]").arg(urlError->detail);
        return text;
    }
    if (decodingError)
        return QStringLiteral("DecodingError(%1)").arg(decodingError->description());
    // Reached only when a failure holds neither error, such as a default-constructed
    // RequestFailure.
    return QStringLiteral("unknown error");
}

QString RequestFailure::localizedDescription() const
{
    if (urlError)
        return urlError->localizedDescription();
    if (decodingError)
        return decodingError->localizedDescription();
    // An empty string when neither error is set.
    return QString();
}

std::optional<UserProfileResponse> UserProfileResponse::decode(const QByteArray &body, DecodingError *error)
{
    const JsonReader document = JsonReader::fromBody(body);
    // Keys are converted from snake_case only when the body parsed; a failed parse keeps the
    // original reader, so its error reaches the ok() check below.
    JsonReader reader = document.ok() ? JsonReader(convertKeysFromSnakeCase(document.object())) : document;
    JsonReader profile = reader.requiredObject(QStringLiteral("profile"));
    // The profile is read before ok() is checked, so a partly read UserModel may be built and then
    // dropped on error.
    UserProfileResponse response{UserModel::read(profile)};
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}

QByteArray RefreshTokenRequest::encode() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refresh_token}}).toJson(QJsonDocument::Compact);
}

std::optional<RefreshTokenResponse> RefreshTokenResponse::decode(const QByteArray &body, DecodingError *error)
{
    // Unlike the profile decode, keys here are read exactly as sent, with no snake_case
    // conversion.
    JsonReader reader = JsonReader::fromBody(body);
    RefreshTokenResponse response;
    response.success = reader.requiredBool(QStringLiteral("success"));
    JsonReader data = reader.requiredObject(QStringLiteral("data"));
    response.data.access_token = data.requiredString(QStringLiteral("access_token"));
    response.data.refresh_token = data.requiredString(QStringLiteral("refresh_token"));
    response.data.expires_in = data.requiredInt64(QStringLiteral("expires_in"));
    response.data.expires_at = data.requiredInt64(QStringLiteral("expires_at"));
    JsonReader user = data.requiredObject(QStringLiteral("user"));
    // The nested user object gets no key conversion either.
    response.data.user = UserModel::read(user);
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return response;
}


namespace BackendRequests {
// Only 401 and 403 say that the access token itself was refused.
bool isProfileRefusal(int status)
{
    return status == 401 || status == 403;
}

bool isRefreshRefusal(int status)
{
    // Any 4xx refuses the refresh except 404, 408 and 429; e.g. 400 gives true, 429 gives false
    // and 500 gives false.
    return status >= 400 && status < 500 && status != 404 && status != 408 && status != 429;
}

QFuture<RequestResult<UserModel>> fetchUserProfile(BackendClient &client, const QString &accessToken)
{
    using Result = RequestResult<UserModel>;
    // The continuation runs when the reply future finishes; a transport failure goes through with
    // status -1 and is never a refusal.
    return client.get(client.request(QStringLiteral("/auth/user"), accessToken)).then([](const BackendReply &reply) {
        if (reply.transportError)
            return Result::failed(*reply.transportError);
        if (reply.status != 200) {
            Console::print(QStringLiteral("Error fetching user profile. Status code: %1. Body: %2")
                              .arg(reply.status)
                              .arg(Redaction::bodyExcerpt(reply.body)));
            // Any status but 200, 204 included, becomes BadServerResponse; it is marked refused
            // only for 401 or 403.
            return Result::failed(BackendError{BackendError::Code::BadServerResponse, {}}, reply.status,
                                  isProfileRefusal(reply.status));
        }
        DecodingError error;
        const auto response = UserProfileResponse::decode(reply.body, &error);
        if (!response) {
            Console::print(QStringLiteral("Error decoding user profile: %1. JSON attempted to decode: %2")
                              .arg(error.description(), Redaction::bodyExcerpt(reply.body)));
            // A decode failure keeps the 200 status and is never a refusal.
            return Result::failed(error, reply.status);
        }
        return Result::success(response->profile);
    });
}

QFuture<RequestResult<TokenPair>> requestTokenRefresh(BackendClient &client, const QString &refreshToken)
{
    using Result = RequestResult<TokenPair>;
    QNetworkRequest request = client.request(QStringLiteral("/auth/refresh"));
    // The body is JSON, so the content type is set before the POST.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = RefreshTokenRequest{refreshToken}.encode();
    return client.post(request, body).then([](const BackendReply &reply) {
        if (reply.transportError)
            return Result::failed(*reply.transportError);
        if (reply.status != 200 && reply.status != 201) {
            Console::print(QStringLiteral("❌ Token refresh failed with status %1: %2")
                              .arg(reply.status)
                              .arg(Redaction::bodyExcerpt(reply.body)));
            // A refusal is reported as UserAuthenticationRequired with refused set, so callers can
            // tell it from a 404 or a 5xx, which are plain BadServerResponse.
            if (isRefreshRefusal(reply.status))
                return Result::failed(BackendError{BackendError::Code::UserAuthenticationRequired, {}}, reply.status, true);
            return Result::failed(BackendError{BackendError::Code::BadServerResponse, {}}, reply.status);
        }
        Console::print(QStringLiteral("✅ Token refresh succeeded with status %1").arg(reply.status));
        DecodingError error;
        const auto response = RefreshTokenResponse::decode(reply.body, &error);
        if (!response)
            return Result::failed(error, reply.status);
        // A 200 or 201 whose body says success is false is still treated as a refusal.
        if (!response->success)
            return Result::failed(BackendError{BackendError::Code::UserAuthenticationRequired, {}}, reply.status, true);
        Console::print(QStringLiteral("🔄 Successfully parsed refresh response - new tokens ready"));
        // Only the two tokens are returned; expires_in, expires_at and the user are decoded but
        // dropped here.
        return Result::success(TokenPair{response->data.access_token, response->data.refresh_token});
    });
}
} // namespace BackendRequests
