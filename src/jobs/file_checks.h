// What the jobs and the file loop ask of a name: whether it can be opened
// for reading (how they decide that a file exists) and how it ends.
#pragma once

#include <string>
#include <string_view>

namespace tesmar {

bool canOpenForReading(const std::string& name);

// Whether name ends in extension (lower case, as ".png"), compared without
// regard to case.
bool hasExtension(std::string_view name, std::string_view extension);

}  // namespace tesmar
