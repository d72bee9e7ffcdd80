// The one shape of a golden command-line case: files, arguments, and the
// exact standard error, exit code and files left that the run must give.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/listing.h"
#include "support/run_binary.h"

namespace tesmar::testing {

// Run in a fresh directory; standard output must stay empty. Expected output
// is written into the case (or read from tests/data), never built from the
// program's own message table, so that a changed message fails the case.
struct CliCase {
    std::string name;
    std::vector<std::string> args;
    Listing before;              // parents of nested paths are made too
    std::string expectedStderr;  // the whole of it
    int exitCode;
    Listing after;  // the complete directory afterwards; parents of nested paths are implied
    RunOptions options = {};
};

inline void PrintTo(const CliCase& c, std::ostream* out) {
    *out << "tesmar";
    for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

inline std::string cliCaseName(const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; }

// Instantiate with INSTANTIATE_TEST_SUITE_P(Group, CliTest, ::testing::Values(CliCase{...}, ...), cliCaseName).
class CliTest : public ::testing::TestWithParam<CliCase> {};

}  // namespace tesmar::testing
