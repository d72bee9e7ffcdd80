// The library's console: report text goes to the caller's sink, each row's
// progress to the caller's callback, named by the pass it belongs to.
#pragma once

#include <cstddef>
#include <span>

#include "common/console.h"
#include "tesmar/tesmar.h"

namespace tesmar {

class CallbackConsole final : public Console {
public:
    // stages: the passes the call runs, in order. Every pass reports rows
    // from 0, so each row 0 after the first starts the next stage.
    CallbackConsole(const ReportSink& report, const ProgressCallback& progress, std::span<const Stage> stages)
        : report_(report), progress_(progress), stages_(stages) {}

    void write(std::string_view text) override;
    void rowCompleted(int y) override;

private:
    const ReportSink& report_;
    const ProgressCallback& progress_;
    std::span<const Stage> stages_;
    size_t stage_ = 0;
    bool started_ = false;
};

}  // namespace tesmar
