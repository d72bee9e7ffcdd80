// The option values of one run, filled once from the command line and the
// same for every file of the run.
#pragma once

namespace tesmar {

struct Settings {
    int iterationLimit = 2147483647;    // 1.. ; rounds of the weight estimation per match depth
    double convergenceThreshold = 2.0;  // bytes, > 0; a depth stops improving below it
    bool legacyFormat = false;          // -c: write format 1.0
    bool overwriteExisting = false;     // -f: both jobs replace an existing output
    bool storeRawPalette = false;       // -p
    bool generalDecodingOnly = false;   // -n: never the dedicated sixteen-colour decoder
    bool skipVerification = false;      // -v
};

}  // namespace tesmar
