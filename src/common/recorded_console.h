// A report held back: what one thread writes, replayed later on another
// console in the same order (the verification alongside the encoder prints
// its marks after the encoding's, as the sequential run does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace tesmar {

class RecordedConsole final : public Console {
public:
    void write(std::string_view text) override {
        if (events_.empty() || events_.back().row >= 0) events_.push_back({});
        events_.back().text.append(text);
    }
    void rowCompleted(int y) override { events_.push_back({{}, y}); }

    void replayOn(Console& console) const {
        for (const Event& event : events_) {
            if (event.row >= 0) {
                console.rowCompleted(event.row);
            } else {
                console.write(event.text);
            }
        }
    }

private:
    struct Event {
        std::string text;  // written text, when row < 0
        int row = -1;      // a completed row
    };
    std::vector<Event> events_;
};

}  // namespace tesmar
