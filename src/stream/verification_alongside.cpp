#include "stream/verification_alongside.h"

#include <new>
#include <system_error>

#include "parallel/quiet_thread.h"
#include "stream/verification.h"

namespace tesmar {

namespace {

// Two stores of this many nodes (about 26.5 bytes each, measured on noise
// with 42 million nodes) and the images beside them stay within 1.5 GiB.
constexpr size_t nodesBesideEachOther = 24'000'000;

}  // namespace

bool verifiesAlongside(const CompressOptions& options) { return options.threads >= 2 && !options.skipVerification; }

bool storeFitsTwice(size_t nodes) { return nodes <= nodesBesideEachOther; }

std::unique_ptr<VerificationAlongside> VerificationAlongside::start(ByteSink& output) {
    std::unique_ptr<VerificationAlongside> verification(new VerificationAlongside(output));
    try {
        verification->thread_ = startQuietThread(&VerificationAlongside::decode, verification.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return verification;
}

VerificationAlongside::~VerificationAlongside() {
    if (thread_.joinable()) {
        stream_.abandon();
        thread_.join();
    }
}

void VerificationAlongside::storeSizeKnown(size_t nodes) { goAhead(storeFitsTwice(nodes)); }

void VerificationAlongside::goAhead(bool fits) {
    wentAhead_ = fits;
    if (wentAhead_) {
        stream_.release();
    } else {
        stream_.abandon();
    }
}

void VerificationAlongside::streamComplete() {
    if (wentAhead_) {
        stream_.complete();
    } else {
        stream_.abandon();  // never told, so never released
    }
}

void VerificationAlongside::decode() {
    try {
        decoded_.emplace(decodeForVerification(stream_, report_));
    } catch (const StreamAbandoned&) {
        // The encoder's failure is the one reported.
    } catch (const Fault& fault) {
        // A second model that does not fit beside the encoder's is no
        // failure of the job: the verification afterwards needs only one.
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

bool VerificationAlongside::verified() {
    if (!wentAhead_) return false;
    thread_.join();
    return !gaveWay_;
}

void VerificationAlongside::finish(const SourceImage& image, Console& console) {
    DecodedStream decoded = takeDecoded(console);
    compareWithSource(decoded, image);
}

DecodedStream VerificationAlongside::takeDecoded(Console& console) {
    if (thread_.joinable()) thread_.join();
    report_.replayOn(console);
    if (failure_) std::rethrow_exception(failure_);
    return std::move(*decoded_);
}

}  // namespace tesmar
