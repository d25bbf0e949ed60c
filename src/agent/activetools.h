#pragma once

#include <QtGlobal>

class ConfigurationManager;

// How many tools the agent can use right now: the switched-on integrations that
// can run (a key is stored, or they need none) and the registry's remote tools.
// Agent mode and the tools count of the call screen both go by it.
qsizetype activeToolsCount(const ConfigurationManager &configuration);
