/*
 * Expands the file arguments into a flat list of jobs, pairing each input with its output folder.
 * Plain arguments get their name completed, while folders are walked by addTree, which takes only
 * files that already have a fitting extension. Argument order is kept, and sorting applies within
 * one folder's files.
 */
#include "driver/file_arguments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "jobs/file_checks.h"

namespace tesmar {

namespace {

bool isJobFile(const std::string& name, bool decompressMode) {
    if (decompressMode) return hasExtension(name, ".qvz");
    return hasExtension(name, ".bmp") || hasExtension(name, ".png") || hasExtension(name, ".gif");
}

// Every job file below folder, in name order.
void addTree(const std::string& folder, const CommandLine& commandLine, std::vector<FileJob>& jobs) {
    std::vector<std::pair<std::string, std::string>> found;  // input, output folder
    std::error_code error;
    const std::string root = folder.ends_with("/") ? folder : folder + "/";
    for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        // is_regular_file follows links, so a link to a file has to be excluded separately.
        if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
        const std::string relative = entry->path().lexically_relative(root).string();
        if (!isJobFile(relative, commandLine.decompressMode)) continue;
        std::string outputFolder;
        if (!commandLine.outputDirectory.empty()) {
            // With root "pics/" and output folder "out/", "pics/a/b.bmp" has the relative name
            // "a/b.bmp" and goes to "out/a/".
            const size_t slash = relative.rfind('/');
            outputFolder =
                commandLine.outputDirectory + (slash == std::string::npos ? "" : relative.substr(0, slash + 1));
        }
        found.emplace_back(root + relative, outputFolder);
    }
    // Directory iteration has no specified order; sorting makes the job order repeatable.
    std::sort(found.begin(), found.end());
    for (auto& [input, outputFolder] : found) jobs.push_back({std::move(input), std::move(outputFolder)});
}

}  // namespace

std::vector<FileJob> fileJobs(const std::vector<std::string>& args, const CommandLine& commandLine) {
    std::vector<FileJob> jobs;
    for (size_t i = commandLine.firstFile; i < args.size(); ++i) {
        std::error_code error;
        // The error_code overload does not throw: a name that cannot be examined becomes a plain
        // job.
        if (commandLine.recursive && std::filesystem::is_directory(args[i], error)) {
            addTree(args[i], commandLine, jobs);
        } else {
            jobs.push_back({inputNameFor(args[i], commandLine.decompressMode), commandLine.outputDirectory});
        }
    }
    return jobs;
}

}  // namespace tesmar
