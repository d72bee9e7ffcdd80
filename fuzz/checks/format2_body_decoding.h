// The start both 2.x decoder targets share: a QVZ file decoded only when its
// header is the target's version within the fuzz pixel limit (others are
// another target's), so every mutation of a seed past the header is
// arbitrary body data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/console.h"
#include "fuzz_limits.h"
#include "stream/stream_decoder.h"

namespace tesmar::fuzz {

// The decoded stream, or nothing where there is nothing more to check: another
// header, or the failure any damaged or cut body may give ("invalid QVZ
// file.\n", 3 when the data ends early, 9 when the check value differs). A
// failure of another kind is a finding, written to `finding`.
inline std::optional<DecodedStream> decodeFormatTwoBody(const uint8_t* data, size_t size, FormatVersion version,
                                                        std::string& finding) {
    const std::optional<StreamHeader> header = peekHeader(data, size);
    if (!header || header->version != version || !affordable(header)) return std::nullopt;
    NullConsole console;
    try {
        return decodeStream(std::span<const uint8_t>(data, size), DecodeOptions{}, console);
    } catch (const Failure& failure) {
        if (failure.message == "invalid QVZ file.\n" && (failure.exitCode == 3 || failure.exitCode == 9)) {
            return std::nullopt;
        }
        finding = "a " + std::string(formatName(version)) +
                  " body failed otherwise than as a damaged stream: " + failure.message;
        return std::nullopt;
    }
}

}  // namespace tesmar::fuzz
