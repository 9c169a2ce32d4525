/*
 * Raises SIGTERM and SIGINT in the test process and checks that each one becomes a Requested
 * signal from the event loop, with a new CTerminationSignals object for each.
 */
#include "app/start/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <csignal>

namespace {

TEST(TerminationSignals, ATerminationSignalBecomesARequestFromTheEventLoop)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        CTerminationSignals termination;
        ASSERT_TRUE(termination.IsInstalled());
        QSignalSpy requested(&termination, &CTerminationSignals::Requested);
        // raise() returns after the handler has run, so the count of 0 that follows shows that the
        // handler itself emitted nothing.
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(requested.count(), 0) << "nothing runs inside the signal handler";
        ASSERT_TRUE(requested.wait(30000));
        EXPECT_TRUE(termination.IsRequested());
    }
}

} // namespace
