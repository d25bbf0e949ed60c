// Feeds arbitrary bytes to the JSON-RPC reader of the remote-server client
// and to the readers of tool lists and tool results. Every reply that reads
// must survive being written and read again with the same id.
#include "mcp/jsonrpcmessage.h"
#include "mcp/mcpresults.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.lumenquay.mcp=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const JsonRpcMessage &message : JsonRpcMessage::read(input)) {
        switch (message.kind) {
        case JsonRpcMessage::Kind::result: {
            const QByteArray again = JsonRpcMessage::response(message.id, message.result.toObject());
            const JsonRpcMessage read = JsonRpcMessage::read(again).value(0);
            if (read.kind != JsonRpcMessage::Kind::result || read.id != message.id)
                std::abort();
            (void)MCPResults::readToolsPage(message.result);
            (void)MCPResults::readCallToolResult(message.result);
            break;
        }
        case JsonRpcMessage::Kind::error: {
            const QByteArray again = JsonRpcMessage::errorResponse(message.id, message.errorCode, message.errorMessage);
            const JsonRpcMessage read = JsonRpcMessage::read(again).value(0);
            if (read.kind != JsonRpcMessage::Kind::error || read.id != message.id || read.errorCode != message.errorCode)
                std::abort();
            break;
        }
        case JsonRpcMessage::Kind::request:
        case JsonRpcMessage::Kind::notification:
        case JsonRpcMessage::Kind::invalid:
            break;
        }
    }
    if (const auto notice = ToolListNotification::read(input)) {
        if (notice->unnamed < 0)
            std::abort();
    }
    return 0;
}
