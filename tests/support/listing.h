// The one directory lister of the tests: everything under a test's
// directory with its content, to set a directory up before a run and to
// check every file a run left behind (and that nothing else is there).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "driver/temp_directory.h"

namespace tesmar::testing {

// What a listing records for one path: a file's content, "<dir>", "<fifo>"
// or "-> target" for a symbolic link. Compared in full, printed short.
struct FileState {
    std::string text;

    FileState(std::string state) : text(std::move(state)) {}
    FileState(const char* state) : text(state) {}
    bool operator==(const FileState&) const = default;
};

inline void PrintTo(const FileState& state, std::ostream* out) {
    if (state.text.size() <= 64) {
        *out << ::testing::PrintToString(state.text);
        return;
    }
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : state.text) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    *out << state.text.size() << " bytes, FNV-1a " << std::hex << hash << std::dec;
}

// Relative paths ("out/x.qvz") to their states.
using Listing = std::map<std::string, FileState>;

// Everything under root, without following links.
inline Listing listing(const std::filesystem::path& root) {
    Listing entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        // Lexically: relative() would resolve a live link to its target's name.
        const std::string relative = item.path().lexically_relative(root).string();
        if (item.is_symlink()) {
            entries.insert_or_assign(relative, "-> " + std::filesystem::read_symlink(item.path()).string());
        } else if (item.is_directory()) {
            entries.insert_or_assign(relative, "<dir>");
        } else if (item.is_fifo()) {
            entries.insert_or_assign(relative, "<fifo>");
        } else {
            entries.insert_or_assign(relative, readFile(item.path().string()));
        }
    }
    return entries;
}

// entries with a "<dir>" for every parent of a nested path, as listing()
// reports them.
inline Listing withParents(Listing entries) {
    for (const auto& [path, state] : Listing(entries)) {
        for (std::filesystem::path parent = std::filesystem::path(path).parent_path(); !parent.empty();
             parent = parent.parent_path()) {
            entries.insert_or_assign(parent.string(), "<dir>");
        }
    }
    return entries;
}

// Makes entries under root, parents first.
inline void create(const std::filesystem::path& root, const Listing& entries) {
    for (const auto& [relative, state] : withParents(entries)) {
        const std::filesystem::path path = root / relative;
        if (state.text == "<dir>") {
            std::filesystem::create_directory(path);
        } else if (state.text == "<fifo>") {
            EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        } else if (state.text.starts_with("-> ")) {
            std::filesystem::create_symlink(state.text.substr(3), path);
        } else {
            writeFile(path.string(), state.text);
        }
    }
}

}  // namespace tesmar::testing
