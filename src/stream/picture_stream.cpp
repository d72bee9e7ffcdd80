// The 2.1 picture stream on memory, and its check by decoding it.
#include "stream/picture_stream.h"

#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/failure.h"
#include "common/messages.h"
#include "common/recorded_console.h"
#include "format2/frame_layer.h"
#include "layout/stream_header.h"
#include "parallel/quiet_thread.h"
#include "picture/picture_form.h"
#include "stream/published_stream.h"
#include "stream/stream_decoder.h"
#include "stream/verification_alongside.h"

namespace tesmar {

namespace {

// The picture's decoding on a thread of its own while the encoder writes the
// stream: its report held back for after the encoding's, its failures
// rethrown then. Without a thread, or when its decoder runs out of memory,
// the caller decodes afterwards.
class PictureDecodingAlongside {
public:
    explicit PictureDecodingAlongside(ByteSink& output) : stream_(output) {
        stream_.release();
        try {
            thread_ = startQuietThread([this] { decode(); });
        } catch (const std::system_error&) {
            stream_.abandon();
        }
    }
    ~PictureDecodingAlongside() {
        if (thread_.joinable()) {
            stream_.abandon();
            thread_.join();
        }
    }
    PictureDecodingAlongside(const PictureDecodingAlongside&) = delete;
    PictureDecodingAlongside& operator=(const PictureDecodingAlongside&) = delete;

    ByteSink& sink() { return stream_; }

    // After the encoder finished: the decoded stream, its report replayed on
    // console; empty when the caller is to decode afterwards.
    std::optional<DecodedStream> finish(Console& console) {
        if (!thread_.joinable()) return std::nullopt;
        stream_.complete();
        thread_.join();
        if (gaveWay_) return std::nullopt;
        report_.replayOn(console);
        if (failure_) std::rethrow_exception(failure_);
        return std::move(decoded_);
    }

private:
    void decode() {
        try {
            DecodeOptions options;
            options.announce = false;
            decoded_.emplace(decodeStream(stream_, options, report_));
        } catch (const StreamAbandoned&) {
            // The encoder's failure is the one reported.
        } catch (const Fault& fault) {
            if (isOutOfMemory(fault.problem)) {
                gaveWay_ = true;
            } else {
                failure_ = std::current_exception();
            }
        } catch (const std::bad_alloc&) {
            gaveWay_ = true;
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    PublishedStream stream_;
    RecordedConsole report_;
    std::optional<DecodedStream> decoded_;
    std::exception_ptr failure_;
    bool gaveWay_ = false;  // the decoding's, read after the join
    std::thread thread_;
};

}  // namespace

std::vector<uint8_t> compressPictureStream(const Picture& picture, const CompressOptions& options, Console& console) {
    MemorySink output;
    std::optional<PictureDecodingAlongside> alongside;
    if (verifiesAlongside(options)) alongside.emplace(output);
    ByteSink& sink = alongside ? alongside->sink() : static_cast<ByteSink&>(output);
    ArithmeticEncoder coder(sink);
    writeStreamStart(sink, coder,
                     StreamHeader{picture.width, picture.height, FormatVersion::v2_1, pictureColourCount(picture)});
    console.write(msg::firstEncodingHeader);
    encodeFormat21Picture(coder, picture);
    coder.finish();
    if (!options.skipVerification) {
        console.write(msg::verifyingHeader);
        std::optional<DecodedStream> decoded;
        if (alongside) decoded = alongside->finish(console);
        if (!decoded) {
            DecodeOptions decoding;
            decoding.announce = false;
            decoded = decodeStream(output.bytes, decoding, console);
        }
        if (!decoded->picture || *decoded->picture != picture) fail(Problem::verifyError);
    }
    return std::move(output.bytes);
}

}  // namespace tesmar
