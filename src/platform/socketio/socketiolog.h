#pragma once

#include <QLoggingCategory>

// Diagnostics of the Socket.IO client, written only when a manager's "log"
// option is on. Never prints the query: it carries the connect parameters.
Q_DECLARE_LOGGING_CATEGORY(lcSocketIo)
