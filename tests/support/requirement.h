#pragma once

#include <QByteArray>
#include <QtTest>

// What a test needs from the machine (a fixture, a tool, a service). Inside
// scripts/test-env, where the test command runs, all of it is provided, so a
// missing piece fails the test with the reason instead of letting it pass as
// skipped; a run by hand elsewhere skips it with the same reason.
namespace TestRequirement {
inline bool strict() { return qEnvironmentVariableIsSet("LUMENQUAY_TEST_ENV"); }
} // namespace TestRequirement

#define LQ_REQUIRE(condition, reason)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            const QByteArray lqRequirementReason_(reason);                                                   \
            if (TestRequirement::strict())                                                                   \
                QFAIL(("missing in the test environment: " + lqRequirementReason_).constData());             \
            QSKIP(lqRequirementReason_.constData());                                                         \
        }                                                                                                    \
    } while (false)
