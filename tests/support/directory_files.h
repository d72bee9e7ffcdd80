// The files of a test's directory with their contents, for checking what a
// run left behind (and that nothing else is there).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "driver/temp_directory.h"

namespace tesmar::testing {

using DirectoryFiles = std::map<std::string, std::string>;

// Regular files directly in dir, by name.
inline DirectoryFiles filesIn(const std::filesystem::path& dir) {
    DirectoryFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
}

inline void writeFiles(const std::filesystem::path& dir, const DirectoryFiles& files) {
    for (const auto& [name, content] : files) writeFile((dir / name).string(), content);
}

}  // namespace tesmar::testing
