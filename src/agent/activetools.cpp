/*
 * Adds the configuration's enabled integration ids to the registry's remote tool keys, but only
 * when the tool manager is a LocalToolManager.
 */
#include "agent/activetools.h"

#include "account/configurationmanager.h"
#include "agent/localtoolmanager.h"

qsizetype activeToolsCount(const ConfigurationManager &configuration)
{
    qsizetype count = configuration.enabledIntegrationIds().size();
    if (const auto *registry = qobject_cast<const LocalToolManager *>(configuration.localToolManager()))
        count += mcpToolKeys(registry->tools()).size();
    return count;
}
