#include "agent/activetools.h"

#include "account/configurationmanager.h"
#include "agent/localtoolmanager.h"

qsizetype activeToolsCount(const ConfigurationManager &configuration)
{
    qsizetype count = configuration.enabledIntegrationIds().size();
    if (const LocalToolManager *registry = configuration.localToolManager())
        count += mcpToolKeys(registry->tools()).size();
    return count;
}
