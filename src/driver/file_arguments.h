// The file arguments of a run as the jobs it makes: each input's name and the
// folder its output goes to. With --recursive a folder argument stands for
// every file of the mode's kinds below it, and an output folder mirrors its
// tree.
#pragma once

#include <string>
#include <vector>

#include "driver/command_line.h"

namespace tesmar {

struct FileJob {
    std::string inputName;
    std::string outputDirectory;  // as CommandLine::outputDirectory: empty (beside the input) or ending in "/"
};

// args[commandLine.firstFile...] in order. A plain argument is one job on
// inputNameFor(argument). With commandLine.recursive, an argument that is a
// folder (or a link to one) gives one job per regular file below it whose
// name ends in ".bmp", ".png" or ".gif" (compressing) or ".qvz" (expanding),
// in any case, in name order, links inside the tree not followed; with an
// output folder, a file in SUB/ of the argument writes into that folder's
// SUB/.
std::vector<FileJob> fileJobs(const std::vector<std::string>& args, const CommandLine& commandLine);

}  // namespace tesmar
