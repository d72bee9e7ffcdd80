// The long options: arguments that begin with "--" and name an option of
// the table (as "--name", or "--name=value" / "--name value" for one that
// takes a value). A new long option is one entry of the table in
// long_options.cpp: its name, its value, its line of --help and what it sets.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"

namespace tesmar {

struct CommandLine;

struct LongOption {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // as --help shows it ("N" for --threads=N); empty: the option takes no value
    std::string_view help;       // its line of --help
    // Sets what the option stands for; a value the option cannot take is
    // the returned failure.
    std::optional<Fault> (*apply)(CommandLine& line, std::string_view value);
};

// The program's long options, in the order --help lists them.
std::span<const LongOption> longOptions();

// Takes the long option args[i] (which begins with "--" and is longer) and,
// when it takes a value given as the next argument, that argument too (i is
// then advanced to it). Fails with Problem::unknownLongOption, Problem::longOptionValue or
// Problem::longOptionNeedsValue, or with the option's own failure.
std::optional<Fault> applyLongOption(std::span<const LongOption> table, const std::vector<std::string>& args, size_t& i,
                                     CommandLine& line);

// The English usage --help prints: the single-letter options, then one line
// per entry of table.
std::string helpText(std::span<const LongOption> table);

}  // namespace tesmar
