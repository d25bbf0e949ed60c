#include "ui/icons/icons.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIcons, "com.lumenquay.icons")

const QHash<QString, QString> &Icons::table()
{
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("brain.head.profile"), QStringLiteral("applications-science-symbolic.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic.svg")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic.svg")},
        {QStringLiteral("phone.fill"), QStringLiteral("call-start-symbolic.svg")},
        {QStringLiteral("phone.and.waveform"), QStringLiteral("audio-input-microphone-symbolic.svg")},
        {QStringLiteral("clock.fill"), QStringLiteral("preferences-system-time-symbolic.svg")},
        {QStringLiteral("gear"), QStringLiteral("emblem-system-symbolic.svg")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-system-symbolic.svg")},
        {QStringLiteral("pip.enter"), QStringLiteral("focus-windows-symbolic.svg")},
        {QStringLiteral("pip.exit"), QStringLiteral("view-restore-symbolic.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic.svg")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic.svg")},
    };
    return symbols;
}

QUrl Icons::source(const QString &symbol) const
{
    const auto file = table().constFind(symbol);
    if (file == table().cend()) {
        qCWarning(lcIcons) << "no icon for the symbol" << symbol;
        return {};
    }
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/icons/") + *file);
}
