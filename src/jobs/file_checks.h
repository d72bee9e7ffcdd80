// Whether a name can be opened for reading: how both jobs and the file loop
// decide that a file exists.
#pragma once

#include <string>

namespace tesmar {

bool canOpenForReading(const std::string& name);

}  // namespace tesmar
