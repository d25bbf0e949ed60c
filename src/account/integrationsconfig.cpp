/*
 * Defines the built-in integration catalogue and turns it, together with a registry's remote
 * tools, into the JSON tool configuration sent to the backend. generateWebSocketConfig walks the
 * catalogue in order and collects the built-in definition for each tool identifier of every
 * switched-on item that is not coming soon. It then appends the registry's remote definitions,
 * lists their names as enabled tools and serialises the result. Along the way it prints a console
 * line for each named tool, with a schema dump for names starting with "mcp_"; the anonymous
 * helpers serve only that dump.
 */
#include "account/integrationsconfig.h"

#include "account/toolconfigurationsource.h"
#include "platform/console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {
// Marks every entry as needing an API key, whatever its authentication type, including the two
// OAuth entries.
IntegrationItem item(const char *name, const char *description, const char *iconName, const char *iconColor,
                     bool isEnabled, const char *category, bool isComingSoon, AuthenticationType authType,
                     std::optional<QString> apiKeyPlaceholder, std::optional<QStringList> toolIdentifiers = std::nullopt,
                     std::optional<QList<IntegrationField>> additionalFields = std::nullopt)
{
    IntegrationItem entry;
    entry.name = QString::fromUtf8(name);
    entry.description = QString::fromUtf8(description);
    entry.iconName = QString::fromUtf8(iconName);
    // The platform's standard named colours.
    entry.iconColor = QColor(QString::fromLatin1(iconColor));
    entry.isEnabled = isEnabled;
    entry.category = QString::fromUtf8(category);
    entry.isComingSoon = isComingSoon;
    entry.requiresAPIKey = true;
    entry.authType = authType;
    entry.apiKeyPlaceholder = std::move(apiKeyPlaceholder);
    entry.toolIdentifiers = std::move(toolIdentifiers);
    entry.additionalFields = std::move(additionalFields);
    return entry;
}

QString jsonTypeName(const QJsonValue &value)
{
    // Undefined, and any type not listed, falls through to "undefined".
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

QString compactText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A QJsonDocument holds only an object or an array, so a scalar is wrapped in a one-element
    // array and the brackets are cut off: 5 becomes "[5]" and then "5", and a string keeps its
    // quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    // Joined by commas without spaces, for example "properties,required,type".
    return keys.join(QLatin1Char(','));
}

void printMcpDetails(const QJsonObject &definition)
{
    Console::print(QStringLiteral("🔍     📋 MCP Tool Details:"));
    const auto parameters = definition.constFind(QStringLiteral("parameters"));
    // A missing "parameters" key and a non-object one are reported on separate lines; only an
    // object is dumped further.
    if (parameters == definition.constEnd()) {
        Console::print(QStringLiteral("🔍       ❌ No parameters field found"));
    } else {
        Console::print(QStringLiteral("🔍       Parameters type: ") + jsonTypeName(*parameters));
        if (!parameters->isObject()) {
            Console::print(QStringLiteral("🔍       ❌ Parameters not a dictionary: ") + compactText(*parameters));
        } else {
            const QJsonObject schema = parameters->toObject();
            Console::print(QStringLiteral("🔍       Parameters keys: ") + sortedKeys(schema));
            if (schema.value(QStringLiteral("type")).isString())
                Console::print(QStringLiteral("🔍       Schema type: ") + schema.value(QStringLiteral("type")).toString());
            const QJsonValue properties = schema.value(QStringLiteral("properties"));
            if (properties.isObject()) {
                const QJsonObject members = properties.toObject();
                Console::print(QStringLiteral("🔍       Properties keys: ") + sortedKeys(members));
                Console::print(QStringLiteral("🔍       Properties details:"));
                for (auto it = members.constBegin(); it != members.constEnd(); ++it)
                    Console::print(QStringLiteral("🔍         - ") + it.key() + QStringLiteral(": ") + compactText(it.value()));
            }
            const QJsonValue required = schema.value(QStringLiteral("required"));
            if (required.isArray()) {
                QStringList names;
                bool allText = true;
                // The required list is printed only when every element is a string: ["a", 3]
                // prints nothing, even though the non-string still adds an empty entry to names.
                for (const QJsonValue &name : required.toArray()) {
                    allText = allText && name.isString();
                    names.append(name.toString());
                }
                if (allText)
                    Console::print(QStringLiteral("🔍       Required: ") + names.join(QLatin1Char(',')));
            }
        }
    }
    Console::print(QStringLiteral("🔍     📋 End MCP Tool Details"));
}
} // namespace

QList<IntegrationItem> IntegrationsConfig::defaultIntegrations()
{
    // Category labels shared by several entries, so that items of one group carry exactly the same
    // text.
    const char *searchAndAI = "Search & AI Tools";
    const char *salesAndMarketing = "Sales & Marketing Tools";
    const char *communication = "Communication & Collaboration";
    // Catalogue order is the order of this list. Only the first entry is switched on. The last
    // four are coming soon and carry no tool identifiers, so they never add tools to the
    // configuration.
    return {
        item("Brave Search", "Privacy-focused search engine with real-time web results and research capabilities.",
             "magnifyingglass.circle.fill", "orange", true, searchAndAI, false, AuthenticationType::apiKey,
             QStringLiteral("Enter your Brave Search API key"),
             QStringList{QStringLiteral("brave_web_search"), QStringLiteral("brave_local_search")}),
        item("Firecrawl",
             "Advanced web scraping, crawling, and search capabilities for extracting structured data from websites.",
             "flame.fill", "orange", false, searchAndAI, false, AuthenticationType::apiKey,
             QStringLiteral("Enter your Firecrawl API key"),
             QStringList{QStringLiteral("firecrawl_scrape"), QStringLiteral("firecrawl_map"),
                         QStringLiteral("firecrawl_search")}),
        item("Notion", "Access and search your Notion workspace including pages, databases, and user information.",
             "doc.text.fill", "black", false, searchAndAI, false, AuthenticationType::apiKey,
             QStringLiteral("Enter your Notion Integration Token"),
             QStringList{QStringLiteral("notion_search"), QStringLiteral("notion_get_page"),
                         QStringLiteral("notion_get_database"), QStringLiteral("notion_query_database"),
                         QStringLiteral("notion_get_user"), QStringLiteral("notion_create_page"),
                         QStringLiteral("notion_update_page"), QStringLiteral("notion_create_comment"),
                         QStringLiteral("notion_get_comments"), QStringLiteral("notion_add_block"),
                         QStringLiteral("notion_list_users")},
             QList<IntegrationField>{{QStringLiteral("database_id"), QStringLiteral("Default Database ID"),
                                      QStringLiteral("Enter database ID for creating pages"), false,
                                      IntegrationField::FieldType::text}}),
        item("Resend",
             "Send professional emails with HTML support, scheduling, and delivery tracking for sales communications.",
             "envelope.fill", "blue", false, searchAndAI, false, AuthenticationType::apiKey,
             QStringLiteral("Enter your Resend API Key"),
             QStringList{QStringLiteral("resend_send_email"), QStringLiteral("resend_email_templates")},
             QList<IntegrationField>{{QStringLiteral("sender_email"), QStringLiteral("Default Sender Email"),
                                      QStringLiteral("Enter default sender email address"), false,
                                      IntegrationField::FieldType::email}}),
        item("HubSpot", "Offers tools for lead generation, email marketing, and customer service.", "h.circle.fill",
             "orange", false, salesAndMarketing, true, AuthenticationType::apiKey,
             QStringLiteral("Enter your HubSpot API key")),
        item("Pipedrive", "Focuses on sales pipeline management with visual pipeline management.", "p.circle.fill",
             "green", false, salesAndMarketing, true, AuthenticationType::apiKey,
             QStringLiteral("Enter your Pipedrive API token")),
        item("Slack", "Enables real-time collaboration and updates on CRM activities.", "message.circle.fill", "purple",
             false, communication, true, AuthenticationType::oauth, std::nullopt),
        item("Gmail/Google Workspace", "Enhances communication and scheduling within the CRM.", "envelope.circle.fill",
             "red", false, communication, true, AuthenticationType::oauth, std::nullopt),
    };
}

QJsonObject IntegrationsConfig::fallbackSchema()
{
    // Declares an object with no listed properties, nothing required and extra properties allowed,
    // so any argument object fits.
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), QJsonObject()},
        {QStringLiteral("required"), QJsonArray()},
        {QStringLiteral("additionalProperties"), true},
    };
}

std::optional<QString> IntegrationsConfig::generateWebSocketConfig(const ToolConfigurationSource *registry) const
{
    QJsonArray definitions;
    for (const IntegrationItem &entry : integrations) {
        // Skips items that are off, coming soon, or have no identifier list; a switched-on item
        // with an empty list simply adds nothing.
        if (!entry.isEnabled || entry.isComingSoon || !entry.toolIdentifiers)
            continue;
        for (const QString &identifier : *entry.toolIdentifiers) {
            // An identifier with no built-in definition is left out of localTools, and therefore
            // also out of enabledTools.
            if (const auto definition = toolDefinition(identifier))
                definitions.append(*definition);
        }
    }

    qsizetype remoteCount = 0;
    // Without a registry only built-in tools are sent and the remote count stays 0; remote
    // definitions are appended unchanged after all built-in ones.
    if (registry) {
        const QList<QJsonObject> remote = registry->remoteToolDefinitions();
        for (const QJsonObject &definition : remote)
            definitions.append(definition);
        remoteCount = remote.size();
    }

    QJsonArray enabledTools;
    // Only definitions whose "name" is a non-empty string are listed as enabled. Others still go
    // into localTools, so enabledTools can be shorter than localTools but keeps the same order.
    for (const QJsonValue &definition : std::as_const(definitions)) {
        const QJsonValue name = definition.toObject().value(QStringLiteral("name"));
        if (name.isString() && !name.toString().isEmpty())
            enabledTools.append(name);
    }

    const QJsonObject config{
        {QStringLiteral("executionMode"), QStringLiteral("local")},
        {QStringLiteral("localTools"), definitions},
        {QStringLiteral("enabledTools"), enabledTools},
    };

    Console::print(QStringLiteral("🔍 [WebSocket Config Debug] About to serialize %1 tool definitions").arg(definitions.size()));
    // The printed index is the position in localTools, so definitions skipped for having no string
    // name leave gaps in the numbering.
    for (qsizetype i = 0; i < definitions.size(); ++i) {
        const QJsonObject definition = definitions.at(i).toObject();
        const QJsonValue name = definition.value(QStringLiteral("name"));
        if (!name.isString())
            continue;
        Console::print(QStringLiteral("🔍   Tool %1: %2").arg(i).arg(name.toString()));
        if (name.toString().startsWith(QLatin1String("mcp_")))
            printMcpDetails(definition);
    }

    const QByteArray bytes = QJsonDocument(config).toJson(QJsonDocument::Indented);
    // An empty result from the JSON writer counts as failure and is logged before returning
    // nothing.
    if (bytes.isEmpty()) {
        Console::print(QStringLiteral("Error encoding AI SDK tool config to JSON: the JSON writer produced nothing"));
        return std::nullopt;
    }
    // Decodes the whole buffer in one stateless call; invalid UTF-8 sets hasError, and the
    // function then returns nothing without a log line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;

    // Example: one switched-on item with two known tools plus a registry with three remote tools
    // prints "5 tools (3 MCP tools)"; the second count covers every remote definition, whatever
    // its name.
    Console::print(QStringLiteral("📡 Generated WebSocket config with %1 tools (%2 MCP tools)").arg(definitions.size()).arg(remoteCount));
    return text;
}
