#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What the console may show of addresses and reply bodies: secrets are
// replaced by "<redacted, N chars>", and bodies are cut to a short excerpt so
// that a large answer never becomes one huge console line.
namespace Redaction {
// A query or fragment item name that carries a secret, in any letter case
// and spelling ("access_token", "Access_Token", "accessToken", "id_token",
// "code", "client_secret", ...).
bool isSecretName(const QString &name);

// "<redacted, N chars>", N counting user-perceived characters.
QString redacted(const QString &value);

// The address with the values of secret items in its query and fragment
// redacted, and any user info removed.
QString url(const QUrl &url);

// At most this many characters of a body reach the console.
constexpr qsizetype excerptLength = 200;

// "<N bytes>" followed by ": " and the start of the body read as UTF-8 text
// on one line, with secret JSON members and URL items redacted, and "…" when
// cut; "<N bytes, not UTF-8 text>" for anything else. An empty body gives "<0 bytes>".
QString bodyExcerpt(const QByteArray &body);
} // namespace Redaction
