// The option values of one run, filled once from the command line and the
// same for every file of the run.
#pragma once

#include "layout/compress_options.h"
#include "stream/stream_decoder.h"

namespace tesmar {

struct Settings {
    CompressOptions compression;     // -1..-9, -t, -l, -c, -p, -v, --threads
    DecodeOptions expansion;         // -n
    bool overwriteExisting = false;  // -f: both jobs replace an existing output
    bool versionChosen = false;      // -c or --format: else PNG and GIF files get their own default
};

}  // namespace tesmar
