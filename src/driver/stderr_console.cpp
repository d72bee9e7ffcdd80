#include "driver/stderr_console.h"

#include <cstdint>

#include "jobs/output_file.h"

namespace tesmar {

void StderrConsole::write(std::string_view text) {
    // A console that cannot be written to has nobody to tell.
    writeAll(2, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace tesmar
