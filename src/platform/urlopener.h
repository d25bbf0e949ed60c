#pragma once

#include <QUrl>

// Opens an address in the user's default browser (or the handler the desktop
// associates with its scheme). Services take one through a setter so that tests
// can record what would have been opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;

    // The desktop's opener (QDesktopServices), or the command named by
    // LUMENQUAY_URL_OPENER when that is set (tests record what is opened).
    static UrlOpener &desktop();
};

class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

// Runs one program with the address as its only argument, without a shell.
class CommandUrlOpener : public UrlOpener
{
public:
    explicit CommandUrlOpener(QString program) : m_program(std::move(program)) {}
    bool openUrl(const QUrl &url) override;

private:
    QString m_program;
};
