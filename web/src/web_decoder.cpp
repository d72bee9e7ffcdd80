// The WebAssembly decoder's C entry: a QVZ stream in memory in, every frame
// as RGBA pixels with its duration out, or the library's failure text and
// exit code. web/lib/tesmar-decode.js is its one caller.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/failure.h"
#include "stream/stream_decoder.h"
#include "tesmar/tesmar.h"

namespace {

// One decoded stream: every frame as a viewer shows it (the library's
// compositor), one after the other, each width x height x 4 bytes.
struct WebResult {
    int width = 0;
    int height = 0;
    int frames = 0;
    std::vector<uint8_t> rgba;      // frames x height x width x (red, green, blue, alpha), top row first
    std::vector<double> durations;  // per frame, milliseconds as stored
    int exitCode = 0;               // 0: decoded; else the failure's exit code (1..9)
    std::string message;            // the failure's text, ".\n" at its end, when exitCode != 0
};

void fillFrames(WebResult& result, const tesmar::Picture& picture) {
    tesmar::ShownFrames shown(picture);
    result.width = picture.width;
    result.height = picture.height;
    // Every frame at once, as decode() returns them: more than 32-bit
    // WebAssembly can address is out of memory, not a wrapped size.
    const uint64_t bytes = uint64_t(shown.count()) * uint64_t(picture.width) * uint64_t(picture.height) * 4;
    if (bytes > result.rgba.max_size()) throw std::bad_alloc();
    result.rgba.reserve(size_t(bytes));
    while (shown.next()) {
        result.rgba.insert(result.rgba.end(), shown.rgba().begin(), shown.rgba().end());
        result.durations.push_back(shown.durationMilliseconds());
    }
    result.frames = int(result.durations.size());
}

const tesmar::FailureEntry& outOfMemory() { return tesmar::failureEntry(tesmar::Problem::decoderOutOfMemory); }

}  // namespace

extern "C" {

// Decodes size bytes at data. Returns a result to be released with
// tesmar_result_release, or null when not even that could be allocated (the
// accessors below take null as that failure). The codec's failures arrive as
// tesmar::Failure and are caught here, the one place that may: the
// JavaScript side cannot catch a C++ exception.
EMSCRIPTEN_KEEPALIVE WebResult* tesmar_decode(const uint8_t* data, size_t size) {
    WebResult* result = new (std::nothrow) WebResult;
    if (result == nullptr) return nullptr;
    try {
        tesmar::DecodeOptions options;
        options.announce = false;
        tesmar::NullConsole console;
        tesmar::runStage(tesmar::Problem::decoderOutOfMemory, [&] {
            fillFrames(*result,
                       tesmar::pictureOf(tesmar::decodeStream(std::span<const uint8_t>(data, size), options, console)));
        });
    } catch (const tesmar::Failure& failure) {
        *result = WebResult{};
        result->exitCode = failure.exitCode;
        result->message = failure.message;
    } catch (const std::bad_alloc&) {
        // Not even the failure's text could be copied: the accessors give the table's.
        *result = WebResult{};
        result->exitCode = outOfMemory().exitCode;
    }
    return result;
}

EMSCRIPTEN_KEEPALIVE int tesmar_result_exit_code(const WebResult* result) {
    return result == nullptr ? outOfMemory().exitCode : result->exitCode;
}
// The failure's text; empty when decoding succeeded.
EMSCRIPTEN_KEEPALIVE const char* tesmar_result_message(const WebResult* result) {
    // The table's texts are string literals, so their data ends in a NUL.
    if (result == nullptr || (result->exitCode != 0 && result->message.empty())) return outOfMemory().message.data();
    return result->message.c_str();
}
EMSCRIPTEN_KEEPALIVE int tesmar_result_width(const WebResult* result) { return result->width; }
EMSCRIPTEN_KEEPALIVE int tesmar_result_height(const WebResult* result) { return result->height; }
EMSCRIPTEN_KEEPALIVE int tesmar_result_frames(const WebResult* result) { return result->frames; }
// frame in 0..frames-1: its width x height x 4 bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* tesmar_result_rgba(const WebResult* result, int frame) {
    return result->rgba.data() + size_t(frame) * size_t(result->width) * size_t(result->height) * 4;
}
// frame in 0..frames-1: the time it is shown, in milliseconds (0 as stored).
EMSCRIPTEN_KEEPALIVE double tesmar_result_duration(const WebResult* result, int frame) {
    return result->durations[size_t(frame)];
}
EMSCRIPTEN_KEEPALIVE void tesmar_result_release(WebResult* result) { delete result; }

}  // extern "C"
