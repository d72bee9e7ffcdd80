// The verification beside the encoder: the published stream handed across
// threads in pieces of every size, and the decoding thread's report, progress
// rows and failures exactly the sequential verification's, for a sound stream
// and for damaged ones (failures injected into the verifying thread).
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "picture/bmp_fixture.h"
#include "stream/published_stream.h"
#include "stream/stream_encoder.h"
#include "stream/verification.h"
#include "stream/verification_alongside.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

using testing::failureOf;

// Text and completed rows, in order.
class RowConsole final : public Console {
public:
    // Text and row marks go into the one string, so comparing two logs also compares how rows and
    // messages interleave: a message, then rows 0 and 1, gives the message followed by "[0][1]".
    void write(std::string_view text) override { log.append(text); }
    void rowCompleted(int y) override {
        log.append(1, '[');
        log.append(std::to_string(y));
        log.append(1, ']');
    }
    std::string log;
};

// Asks for the bytes from the count it already holds, so extents join without gap or overlap
// whatever their sizes. An empty extent is taken as the end of the stream, so the loop returns
// once the writer has completed.
std::vector<uint8_t> readAll(ByteFeed& feed) {
    std::vector<uint8_t> bytes;
    for (;;) {
        const std::span<const uint8_t> extent = feed.bytesFrom(bytes.size());
        if (extent.empty()) return bytes;
        bytes.insert(bytes.end(), extent.begin(), extent.end());
    }
}

TEST(PublishedStream, HandsEveryByteToAReaderOnAnotherThreadOnlyOnceReleased) {
    // A new seed on each run varies the piece sizes; the trace prints it on a failure so that the
    // run can be repeated.
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(3 * 1024 * 1024 + 12345);  // across three block boundaries
    for (uint8_t& byte : bytes) byte = uint8_t(random());

    MemorySink downstream;
    PublishedStream stream(downstream);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = readAll(stream); });
    size_t offset = 0;
    bool released = false;
    while (offset < bytes.size()) {
        // From 1 to 70000 bytes, cut to what is left for the last piece.
        const size_t piece = std::min(bytes.size() - offset, size_t(1 + random() % 70000));
        stream.write(bytes.data() + offset, piece);
        offset += piece;
        // The release comes with the first piece that passes 100000 bytes, so a long unreleased
        // start is already written by then and the rest follows while the reader may be running.
        if (!released && offset > 100000) {
            stream.release();
            released = true;
        }
    }
    // Must precede the join: the reader's loop ends on the empty extent, and joining first would
    // wait for ever. The join in turn must precede the comparison, as received is filled on the
    // other thread without a lock.
    stream.complete();
    reader.join();
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(downstream.bytes, bytes);
}

TEST(PublishedStream, AReaderWaitingWhenTheWriterGivesUpStops) {
    MemorySink downstream;
    PublishedStream stream(downstream);
    bool abandoned = false;
    std::thread reader([&] {
        // Caught inside the thread, since an exception leaving a thread's function ends the whole
        // program.
        try {
            stream.bytesFrom(0);
        } catch (const StreamAbandoned&) {
            abandoned = true;
        }
    });
    const uint8_t magic[2] = {'Q', 'V'};
    stream.write(magic, 2);  // never released
    stream.abandon();
    reader.join();
    EXPECT_TRUE(abandoned);
    // Release governs what the reader gets, not what goes downstream: both bytes arrived there
    // without it.
    EXPECT_EQ(downstream.bytes.size(), 2u);
}

struct Encoded {
    PixelPlane plane;
    PaletteTable palette;
    std::vector<uint8_t> stream;
};

// The seed changes the pixels alone; size and palette are the same for every seed, so streams of
// two seeds differ by picture and not by dimensions.
Encoded encodedImage(uint32_t seed) {
    Encoded e{testing::generateStructuredImage(200, 150, 256, seed), testing::generatePalette(256, 5), {}};
    CompressOptions options;
    options.iterationLimit = 3;
    MemorySink sink;
    MemoryRecords records;
    NullConsole console;
    encodeStream(sink, SourceImage{e.plane, e.palette, 256}, options, records, console);
    e.stream = std::move(sink.bytes);
    return e;
}

// Encoded once, at the first call, and shared by the tests; cases that need damage must copy the
// stream.
const Encoded& encoded() {
    static const Encoded result = encodedImage(5);
    return result;
}

struct Outcome {
    std::string log;
    // The code follows the message directly: "invalid QVZ file.\n3" is that message with exit code
    // 3.
    std::string failure;  // message and exit code; empty: verified
};

Outcome sequentially(const std::vector<uint8_t>& stream) {
    const Encoded& e = encoded();
    Outcome outcome;
    RowConsole console;
    // The console lives outside the lambda, so rows logged before a failure are kept and compared
    // too.
    const auto failure = failureOf([&] { verifyStream(stream, SourceImage{e.plane, e.palette, 256}, console); });
    outcome.log = console.log;
    if (failure) outcome.failure = failure->message + std::to_string(failure->exitCode);
    return outcome;
}

// A failed ASSERT in the lambda leaves just the lambda, so the outcome is still filled in and the
// output still checked.
Outcome alongside(const std::vector<uint8_t>& stream) {
    const Encoded& e = encoded();
    Outcome outcome;
    RowConsole console;
    MemorySink output;
    const auto failure = failureOf([&] {
        auto verification = VerificationAlongside::start(output);
        ASSERT_NE(verification, nullptr);
        for (size_t offset = 0; offset < stream.size(); offset += 997) {
            verification->sink().write(stream.data() + offset, std::min(size_t(997), stream.size() - offset));
            // Told after the first piece, with the rest still to be written. 1000 is far below the
            // 24,000,000 bound, so the verification does not step aside.
            if (offset == 0) verification->storeSizeKnown(1000);
        }
        verification->streamComplete();
        // Expected for damaged streams as well: it tells that the verification was done alongside,
        // not that the stream is sound. The failure comes out as an exception.
        ASSERT_TRUE(verification->verified());
        verification->finish(SourceImage{e.plane, e.palette, 256}, console);
    });
    outcome.log = console.log;
    if (failure) outcome.failure = failure->message + std::to_string(failure->exitCode);
    // Whatever the verdict, the output must hold the stream unchanged, damaged bytes included.
    EXPECT_EQ(output.bytes, stream);
    return outcome;
}

TEST(VerificationAlongside, ReportsAndFailsAsTheSequentialVerification) {
    const std::vector<uint8_t>& sound = encoded().stream;
    std::vector<uint8_t> flipped = sound;
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<uint8_t> badMagic = sound;
    badMagic[1] ^= 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::string failure;
    };
    // The other image's stream is well formed and of the same size, so it decodes and fails at the
    // comparison with the source, hence the different message and code.
    const Case cases[] = {
        {"sound", sound, ""},
        {"truncated", std::vector<uint8_t>(sound.begin(), sound.begin() + long(sound.size() / 2)),
         "invalid QVZ file.\n3"},
        {"flipped", flipped, "invalid QVZ file.\n3"},
        {"another image's", encodedImage(6).stream, "verify error.\n9"},
        {"bad magic", badMagic, "invalid QVZ file.\n2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome expected = sequentially(c.stream);
        // The sequential result is held to a literal first; otherwise both ways could agree on the
        // same wrong failure.
        EXPECT_EQ(expected.failure, c.failure);
        const Outcome beside = alongside(c.stream);
        EXPECT_EQ(beside.failure, expected.failure);
        EXPECT_EQ(beside.log, expected.log);
    }
    // The picture has 150 rows, so 149 is the last. Without this, two logs lacking rows would
    // compare equal.
    EXPECT_NE(sequentially(sound).log.find("[149]"), std::string::npos);
}

TEST(VerificationAlongside, StepsAsideWhenTwoStoresWouldPassTheMemoryBound) {
    EXPECT_TRUE(storeFitsTwice(24'000'000));
    EXPECT_FALSE(storeFitsTwice(24'000'001));
    MemorySink output;
    auto verification = VerificationAlongside::start(output);
    ASSERT_NE(verification, nullptr);
    verification->sink().write(encoded().stream.data(), encoded().stream.size());
    // Here the size arrives after the whole stream, and is over the bound; verified() then gives
    // false and finish is not called, yet the output is complete.
    verification->storeSizeKnown(40'000'000);
    verification->streamComplete();
    EXPECT_FALSE(verification->verified());
    EXPECT_EQ(output.bytes, encoded().stream);
}

// The encoder fails half way: the thread waiting for bytes ends, nothing hangs.
TEST(VerificationAlongside, AnEncoderThatFailsLeavesNoThreadWaiting) {
    MemorySink output;
    auto verification = VerificationAlongside::start(output);
    ASSERT_NE(verification, nullptr);
    verification->storeSizeKnown(1000);
    verification->sink().write(encoded().stream.data(), encoded().stream.size() / 2);
    // Destroyed without streamComplete, with half the stream written. A thread left waiting would
    // show as a test that does not end, so there is no value to check.
    verification.reset();
    SUCCEED();
}

}  // namespace
}  // namespace tesmar
