// The runner of every golden command-line case (support/cli_case.h); the
// tables live with their subjects in tests/cli and tests/reliability.
#include "support/cli_case.h"

namespace tesmar::testing {

TEST_P(CliTest, Run) {
    const CliCase& c = GetParam();
    TempDirectory dir;
    create(dir.path(), c.before);

    const BinaryRun run = runBinary(dir.path(), c.args, c.options);

    EXPECT_EQ(run.exitCode(), c.exitCode) << ::testing::PrintToString(run);
    EXPECT_EQ(run.standardError, c.expectedStderr);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(listing(dir.path()), withParents(c.after));
}

}  // namespace tesmar::testing
