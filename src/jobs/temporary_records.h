// The program's record store: a temporary file in the current directory, so
// that the model creation pass holds no per-pixel array while its statistics
// grow. The file is created exclusively under a fresh name
// "qv)temp(XXXXXX.tmp" (mode 0600, never through an existing name or link),
// so concurrent runs in one directory cannot meet.
#pragma once

#include <array>
#include <string>

#include "jobs/file_tracker.h"
#include "jobs/output_file.h"
#include "layout/pixel_records.h"

namespace tesmar {

class TemporaryRecords final : public RecordSink {
public:
    explicit TemporaryRecords(FileTracker& tracker) : tracker_(tracker) {}

    // Creates the file; fails with Problem::tempCannotOpen.
    void begin() override;

    void append(const PixelRecord* records, size_t count) override;
    // Reads the records back (Problem::tempCannotOpen when they do not all
    // arrive), then closes and deletes the file.
    DepthGroups collect() override;

    const std::string& name() const { return name_; }

private:
    FileTracker& tracker_;
    std::string name_;
    OutputFile file_;
    size_t written_ = 0;
    std::array<size_t, 8> depthCounts_{};  // of the records written, so collect can size the groups exactly
};

}  // namespace tesmar
