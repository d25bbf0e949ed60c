/*
 * desktop() chooses the opener once per process. If the environment variable is set on the first
 * call, it returns a command opener for that program; otherwise it returns one backed by
 * QDesktopServices. Both are function statics that live until exit.
 */
#include "platform/urlopener.h"

#include <QDesktopServices>
#include <QProcess>

UrlOpener &UrlOpener::desktop()
{
    // Read once, so later changes to the variable have no effect.
    static const QString command = qEnvironmentVariable("LUMENQUAY_URL_OPENER");
    if (!command.isEmpty()) {
        static CommandUrlOpener opener(command);
        return opener;
    }
    static DesktopUrlOpener opener;
    return opener;
}

bool CommandUrlOpener::openUrl(const QUrl &url)
{
    // Returns false when the program cannot be started.
    return QProcess::startDetached(m_program, {url.toString(QUrl::FullyEncoded)});
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
