// What the jobs and the file loop ask of a name: whether it can be opened
// for reading (how they decide that a file exists) and how it ends.
#pragma once

#include <string>
#include <string_view>

#include "common/failure.h"

namespace tesmar {

bool canOpenForReading(const std::string& name);

// The failure of an input that cannot be opened. It has no signature to read,
// so a compression input's message names the kind its name suggests:
// pngCannotOpen, gifCannotOpen or bmpCannotOpen; an expansion's is
// qvzCannotOpen.
Problem inputCannotOpen(const std::string& inputName, bool expanding);

// Whether name ends in extension (lower case, as ".png"), compared without
// regard to case.
bool hasExtension(std::string_view name, std::string_view extension);

}  // namespace tesmar
