// What one call into the codec ended with, so that two paths that must agree
// (two decoders, a writer and a reader) can be compared as values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"

namespace tesmar::fuzz {

struct Outcome {
    bool failed = false;
    std::string message;         // the Failure's message when failed
    int exitCode = 0;            // the Failure's code when failed
    std::vector<uint8_t> bytes;  // what the call produced

    bool operator==(const Outcome&) const = default;
};

// Runs produce() (returning bytes); a Failure becomes a failed outcome,
// anything else escapes and is a finding.
template <class Produce>
Outcome outcomeOf(Produce produce) {
    Outcome outcome;
    try {
        outcome.bytes = produce();
    } catch (const Failure& failure) {
        outcome.failed = true;
        outcome.message = failure.message;
        outcome.exitCode = failure.exitCode;
    }
    return outcome;
}

}  // namespace tesmar::fuzz
