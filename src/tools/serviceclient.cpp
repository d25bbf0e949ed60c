/*
 * Performs HTTP calls to the supported tool services and hands each one back as a ServiceReply
 * future. url joins the service's base address with the request's path and query. send checks the
 * key, sets per-service headers and starts the transfer, then guards it with a silence timer and a
 * size limit while collecting the body. When the transfer finishes, it classifies the outcome as a
 * transport failure or an HTTP answer, checks the body for truncation, inflates gzip and resolves
 * the promise. The outcomes differ in how they arrive: an invalid URL is a reply flag, a key with
 * a control character is a ServiceError exception, and a network failure is a reply with
 * transportError text.
 */
#include "tools/serviceclient.h"

#include "account/integrationkeychain.h"
#include "platform/endpoints.h"
#include "tools/serviceerror.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <zlib.h>

// The category is enabled from Info upward by default, so the per-request debug lines in send stay
// hidden unless debug output is turned on for it.
Q_LOGGING_CATEGORY(lcServiceTools, "lumenquay.tools", QtInfoMsg)

namespace {
// What the agent reads when a transfer fails.
const QString connectionLost = QStringLiteral("The network connection was lost.");
// Used both for the silence timer firing and for Qt's own TimeoutError.
const QString timedOutText = QStringLiteral("The request timed out.");
// Given when gunzip reports a corrupt or cut-off stream.
const QString damagedAnswer = QStringLiteral("The server's compressed answer is damaged.");
// Given for QNetworkReply::InsecureRedirectError, which is how a redirect refused under the
// same-origin policy set in send is reported.
const QString redirectRefused =
    QStringLiteral("The server redirected the request to another address, which is not followed.");

// The limit is divided by 1024*1024 with integer division, so a limit that is not a whole number
// of MiB is rounded down in the message.
QString tooLargeText()
{
    return QStringLiteral("The server's answer is larger than %1 MB, the most a tool reads.")
        .arg(ServiceClient::answerLimit / (1024 * 1024));
}

QString unusableKeyText(const QString &service)
{
    return QStringLiteral("The stored API key for %1 contains a line break or another control character, so it "
                          "was not sent. Enter the key again in Integrations.")
        .arg(service);
}

// A service outside the handled cases falls through to an empty QUrl, which url() then rejects.
QUrl baseUrl(ToolService service)
{
    switch (service) {
    case ToolService::braveSearch: return Endpoints::braveSearch();
    case ToolService::resend: return Endpoints::resend();
    case ToolService::firecrawl: return Endpoints::firecrawl();
    case ToolService::notion: return Endpoints::notion();
    }
    return {};
}

// QUrl::toPercentEncoding escapes everything except unreserved characters, including '/', '?' and
// '&', so a value cannot break out of its path segment or query pair.
QByteArray encoded(const QString &value) { return QUrl::toPercentEncoding(value); }

// The service decides how the key is sent: a subscription-token header for Brave Search and a
// Bearer Authorization header for the others. Notion also pins an API version header and declares
// a JSON body only for POST and PATCH.
void setHeaders(QNetworkRequest &request, const ServiceRequest &call)
{
    const QByteArray key = call.apiKey.toUtf8();
    switch (call.service) {
    case ToolService::braveSearch:
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Accept-Encoding", "gzip");
        request.setRawHeader("X-Subscription-Token", key);
        break;
    case ToolService::resend:
    case ToolService::firecrawl:
        request.setRawHeader("Authorization", "Bearer " + key);
        request.setRawHeader("Content-Type", "application/json");
        break;
    case ToolService::notion:
        request.setRawHeader("Authorization", "Bearer " + key);
        if (call.method == "POST" || call.method == "PATCH")
            request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Notion-Version", "2022-06-28");
        break;
    }
    // Naming gzip ourselves turns Qt's own decompression off: answers are
    // inflated here, on the bytes as they came, so that a body cut short can
    // be told from a whole one (Qt may finish a reply whose connection closed
    // in the middle of the body as if it were complete).
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "gzip");
}

// A status whose answer has no body, whatever its headers say.
bool hasNoBody(int status) { return status < 200 || status == 204 || status == 304; }

// The three results of gunzip: a whole stream, a corrupt or truncated one, or one that inflates
// past the answer limit.
enum class Inflated { whole, damaged, tooLarge };

// Inflates into `out`, never past the answer limit: a few hundred kilobytes of
// gzip can stand for gigabytes.
Inflated gunzip(const QByteArray &data, QByteArray &out)
{
    z_stream stream{};
    // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer rather than a raw zlib
    // stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Inflated::damaged;
    // zlib's input pointer is non-const, but inflate only reads through it, so the QByteArray's
    // data is not modified.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    out.clear();
    // Output is produced 16 KiB at a time, so the limit is checked after every chunk rather than
    // after the whole stream.
    char buffer[16384];
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // Z_BUF_ERROR here means the stream stopped before its end.
            inflateEnd(&stream);
            out.clear();
            return Inflated::damaged;
        }
        // The bytes inflate wrote into the buffer this round.
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // The check comes before the append, so out never grows past the limit. For example, with
        // out one byte short of the limit, a 16 KiB chunk is rejected whole.
        if (out.size() + produced > ServiceClient::answerLimit) {
            inflateEnd(&stream);
            out.clear();
            return Inflated::tooLarge;
        }
        out.append(buffer, produced);
    } while (status != Z_STREAM_END);
    inflateEnd(&stream);
    return Inflated::whole;
}

// A failure of the transfer itself, as opposed to an HTTP answer with an
// error status (Qt reports those as errors too).
bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    // Without an HTTP status no answer arrived at all, so the outcome is a transport failure
    // whatever the error code.
    if (!hasStatus)
        return true;
    if (error == QNetworkReply::NoError)
        return false;
    // Qt numbers network-layer errors below 100 and proxy errors from 101 to 199. The 2xx range
    // (content errors such as 404) and the 4xx range (server errors) come with an HTTP answer and
    // are kept as statuses, except the two protocol errors listed here. A 407 proxy challenge also
    // counts as an answer.
    const int code = int(error);
    return code < 100 || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure
        || (code > 100 && code < 200 && error != QNetworkReply::ProxyAuthenticationRequiredError);
}

// The timeout and size flags are checked first because both end the transfer through abort(),
// which Qt would otherwise report as a plain cancellation.
QString transportText(QNetworkReply *reply, bool timedOut, bool tooLarge)
{
    if (timedOut)
        return timedOutText;
    if (tooLarge)
        return tooLargeText();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::RemoteHostClosedError:
    // NoError reaches here only when no HTTP status was received, which is treated as a dropped
    // connection.
    case QNetworkReply::NoError: return connectionLost;
    case QNetworkReply::TimeoutError: return timedOutText;
    case QNetworkReply::OperationCanceledError: return QStringLiteral("cancelled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case QNetworkReply::TooManyRedirectsError: return QStringLiteral("There were too many redirects.");
    case QNetworkReply::InsecureRedirectError: return redirectRefused;
    default: break;
    }
    // Errors without a fixed text keep Qt's own description after a common prefix.
    return QStringLiteral("The network request failed: ") + reply->errorString();
}
} // namespace

// timeout is the longest silence allowed on a transfer, not a bound on its total duration; see the
// timer in send.
ServiceClient::ServiceClient(std::chrono::milliseconds timeout)
    : m_network(std::make_unique<QNetworkAccessManager>()), m_timeout(timeout)
{
}

ServiceClient::~ServiceClient() = default;

QString ServiceClient::serviceName(ToolService service)
{
    switch (service) {
    case ToolService::braveSearch: return QStringLiteral("Brave Search");
    case ToolService::resend: return QStringLiteral("Resend");
    case ToolService::firecrawl: return QStringLiteral("Firecrawl");
    case ToolService::notion: return QStringLiteral("Notion");
    }
    return {};
}

// Percent-encodes one value for use inside a path. For example, "a/b c" becomes "a%2Fb%20c", so
// callers can insert ids into request.path.
QString ServiceClient::pathSegment(const QString &value) { return QString::fromLatin1(encoded(value)); }

std::optional<QUrl> ServiceClient::url(const ServiceRequest &request) const
{
    const QUrl base = baseUrl(request.service);
    // A base without a scheme or host cannot give an absolute address, so the request is refused.
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    // Any query or fragment on the base is dropped, so only request.query ends up after '?'.
    QByteArray text = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Trailing slashes are removed so that a base ending in "/v1/" and a path "/emails" join as
    // ".../v1/emails", not with a double slash.
    while (text.endsWith('/'))
        text.chop(1);
    // The path is appended as given, with no encoding, so dynamic segments must already have gone
    // through pathSegment.
    text += request.path.toUtf8();
    if (!request.query.isEmpty()) {
        QByteArrayList items;
        // Keys and values are encoded separately, so an '=' or '&' inside either cannot split or
        // add a pair.
        for (const auto &[key, value] : request.query)
            items.append(encoded(key) + '=' + encoded(value));
        text += '?' + items.join('&');
    }
    // StrictMode rejects malformed percent escapes and invalid characters, so a broken path gives
    // nullopt instead of a silently corrected address.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QFuture<ServiceReply> ServiceClient::send(const ServiceRequest &call)
{
    // The promise is shared because the lambdas below resolve it after send has returned.
    auto promise = std::make_shared<QPromise<ServiceReply>>();
    QFuture<ServiceReply> future = promise->future();
    promise->start();

    const std::optional<QUrl> address = url(call);
    if (!address) {
        // An unbuildable URL is reported as a reply with invalidUrl set rather than as an
        // exception; callers check that flag first.
        promise->addResult(ServiceReply{true, std::nullopt, 0, {}});
        promise->finish();
        return future;
    }

    if (!IntegrationKeychain::isUsableKey(call.apiKey)) {
        // Qt would write a line break of the key as it is: the rest of the
        // key would reach the service as a header of its own.
        qCWarning(lcServiceTools).noquote() << serviceName(call.service) << call.method
                                            << "not sent: the stored key holds a control character";
        // Unlike the URL case, this outcome arrives as an exception, so a continuation attached
        // with then() does not run and the error reaches the caller directly.
        promise->setException(std::make_exception_ptr(ServiceError(unusableKeyText(serviceName(call.service)))));
        promise->finish();
        return future;
    }

    QNetworkRequest request(*address);
    setHeaders(request, call);
    // Redirects are followed only within the same origin, so the key header is never sent to
    // another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // With a body, the overload that sends it is used; otherwise the method goes out with no body
    // at all.
    QNetworkReply *reply = call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                                     : m_network->sendCustomRequest(request, call.method);

    const QString service = serviceName(call.service);
    const QByteArray method = call.method;
    qCDebug(lcServiceTools).noquote() << service << method << "sent with" << (call.body ? call.body->size() : 0)
                                      << "bytes";

    // The limit is on silence, not on the whole transfer: it starts again
    // whenever bytes move.
    auto timedOut = std::make_shared<bool>(false);
    // The timer is parented to the reply, so it is deleted with the reply and cannot fire
    // afterwards.
    auto silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(m_timeout);
    // The flag is set before abort() so that the finished handler reports a timeout rather than a
    // cancellation.
    QObject::connect(silence, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // Any progress in either direction restarts the single-shot timer, so only a silence longer
    // than m_timeout ends the transfer.
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, qOverload<>(&QTimer::start));
    silence->start();

    // The body is taken as it arrives, so that Qt holds little of it, and the
    // transfer stops once it passes the limit; an announced length past the
    // limit stops it before the body comes. (Qt's own read-buffer limit can
    // stall a chunked body short of the limit instead.)
    auto received = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // Aborts only once, at the first size past the limit; later calls see tooLarge already set.
    const auto stopWhenTooLarge = [reply, tooLarge](qint64 size) {
        if (size > ServiceClient::answerLimit && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    // An announced Content-Length past the limit stops the transfer as soon as the headers arrive.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stopWhenTooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            stopWhenTooLarge(announced.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, tooLarge, stopWhenTooLarge] {
        if (*tooLarge)
            return;
        // Reads at most one byte past the limit. For example, with a limit L and L-10 bytes held,
        // up to 11 bytes are read, enough for the check below to see the overflow without holding
        // more.
        received->append(reply->read(ServiceClient::answerLimit + 1 - received->size()));
        // Bytes still waiting in Qt's buffer are counted too, so an overflow is caught even when
        // this read was capped.
        stopWhenTooLarge(received->size() + reply->bytesAvailable());
    });

    // Cancelling the returned future aborts the transfer; the watcher is parented to the reply and
    // goes away with it.
    auto watcher = new QFutureWatcher<ServiceReply>(reply);
    QObject::connect(watcher, &QFutureWatcherBase::canceled, reply, [reply] { reply->abort(); });
    watcher->setFuture(future);

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, promise, timedOut, received, tooLarge, clock, service, method] {
        // deleteLater is used because the reply is still emitting this signal; deleting it at once
        // would be unsafe.
        reply->deleteLater();
        // A cancelled future gets no result; finishing the promise is enough to complete it.
        if (promise->isCanceled()) {
            promise->finish();
            return;
        }
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        ServiceReply answer;
        // A timeout or size abort always counts as a transport failure, even if a status line had
        // already arrived.
        if (*timedOut || *tooLarge || isTransportFailure(reply->error(), statusAttribute.isValid())) {
            answer.transportError = transportText(reply, *timedOut, *tooLarge);
        } else {
            answer.status = statusAttribute.toInt();
            answer.body = std::move(*received);
            // readAll collects whatever arrived after the last readyRead.
            answer.body += reply->readAll();
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            // Catches an overflow in the final readAll, which the readyRead limit does not cover.
            if (answer.body.size() > ServiceClient::answerLimit) {
                answer = ServiceReply{false, tooLargeText(), 0, {}};
            } else if (announced.isValid() && !hasNoBody(answer.status) && answer.body.size() < announced.toLongLong()) {
                answer = ServiceReply{false, connectionLost, 0, {}};
            } else if (!answer.body.isEmpty() && reply->rawHeader("Content-Encoding").trimmed().toLower() == "gzip") {
                QByteArray plain;
                switch (gunzip(answer.body, plain)) {
                case Inflated::whole: answer.body = std::move(plain); break;
                case Inflated::damaged: answer = ServiceReply{false, damagedAnswer, 0, {}}; break;
                case Inflated::tooLarge: answer = ServiceReply{false, tooLargeText(), 0, {}}; break;
                }
            }
        }
        if (answer.transportError)
            qCWarning(lcServiceTools).noquote() << service << method << "failed after" << clock->elapsed() << "ms:"
                                                << *answer.transportError;
        else
            qCDebug(lcServiceTools).noquote() << service << method << "answered" << answer.status << "with"
                                              << answer.body.size() << "bytes in" << clock->elapsed() << "ms";
        // Every path that reaches here, failure or not, resolves the future with exactly one
        // result.
        promise->addResult(answer);
        promise->finish();
    });
    return future;
}
