#pragma once

#include <QList>
#include <memory>

class KeychainManager;
class LocalTool;
class ServiceClient;

// The eighteen built-in tools of the outside services, in the registry's
// order: Brave Search, Firecrawl, Notion, Resend. They share one client; the
// keychain gives the default Resend sender and Notion database.
QList<std::shared_ptr<LocalTool>> serviceTools(KeychainManager &keychain, std::shared_ptr<ServiceClient> client);
