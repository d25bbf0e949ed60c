#include "ui/icons/icons.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIcons, "com.lumenquay.icons")

const QHash<QString, QString> &Icons::table()
{
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("brain.head.profile"), QStringLiteral("applications-science-symbolic.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic.svg")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic.svg")},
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
