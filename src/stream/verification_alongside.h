// The verification on a thread of its own, decoding the stream while the
// encoder writes it. Its report is held back and printed when the caller
// finishes it, after the encoding's, so the report reads as the sequential
// run's; its failures are the sequential verification's. It goes ahead only
// if a second context store fits beside the encoder's (decided from the
// model pass's store, before a pixel is coded), and gives way when its
// decoder runs out of memory; either way the caller then verifies
// afterwards, as with one thread.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "common/recorded_console.h"
#include "layout/compress_options.h"
#include "stream/published_stream.h"
#include "stream/stream_decoder.h"
#include "stream/stream_encoder.h"

namespace tesmar {

// Whether to start it: verifying with a second thread to spare.
bool verifiesAlongside(const CompressOptions& options);
// Whether it goes ahead beside an encoder whose store holds this many nodes.
bool storeFitsTwice(size_t nodes);

class VerificationAlongside {
public:
    // Starts the decoding thread; empty when the system gives no thread
    // (the caller then verifies afterwards). output receives every byte too.
    static std::unique_ptr<VerificationAlongside> start(ByteSink& output);
    // Without finish (the encoder failed): abandons the stream, so that the
    // decoding stops, and waits for it.
    ~VerificationAlongside();
    VerificationAlongside(const VerificationAlongside&) = delete;
    VerificationAlongside& operator=(const VerificationAlongside&) = delete;

    // What the encoder writes into, telling storeSizeKnown (the listener of
    // the encoder's store size) on the way; then streamComplete.
    ByteSink& sink() { return stream_; }
    void storeSizeKnown(size_t nodes);
    // The same decided without a store size (a picture's planes each hold
    // a small model of their own).
    void goAhead(bool fits);
    void streamComplete();
    // After streamComplete: whether it went ahead and did not give way
    // (waits for its decoding); false, and the caller verifies afterwards.
    bool verified();
    // The stream as written, for comparison with the file as stored.
    PublishedStream& written() { return stream_; }

    // When verified(): prints its report on console and fails as
    // verifyStream would.
    void finish(const SourceImage& image, Console& console);
    // When verified(): prints its report on console and gives the stream as
    // decoded, or rethrows the decoder's failure.
    DecodedStream takeDecoded(Console& console);

private:
    explicit VerificationAlongside(ByteSink& output) : stream_(output) {}
    void decode();

    PublishedStream stream_;
    bool wentAhead_ = false;
    bool gaveWay_ = false;  // the decoding's, read after the join
    RecordedConsole report_;
    std::optional<DecodedStream> decoded_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tesmar
