// The left-out lines: the items of a BeyondImage in one order, joined as
// "a, b and c", with "it" for a lone item other than the blocks.
#include "jobs/left_out_report.h"

#include <vector>

#include "common/console.h"
#include "common/messages.h"
#include "picture/picture_form.h"

namespace tesmar {
namespace {

struct Items {
    std::string listed;  // empty: nothing left out
    const char* pronoun;
};

Items itemsOf(const BeyondImage& beyond) {
    std::vector<std::string> items;
    if (beyond.metadata > 0) items.push_back(formatText(msg::metadataBlocksFormat, int(beyond.metadata)));
    if (beyond.delay) items.emplace_back(msg::delayItem);
    if (beyond.loop) items.emplace_back(msg::loopItem);
    if (beyond.aspect) items.emplace_back(msg::aspectItem);
    std::string listed;
    for (size_t k = 0; k < items.size(); ++k) {
        if (k > 0) listed += k + 1 == items.size() ? " and " : ", ";
        listed += items[k];
    }
    return {listed, items.size() > 1 || beyond.metadata > 0 ? "them" : "it"};
}

}  // namespace

std::string notKeptLine(const BeyondImage& beyond, FormatVersion version) {
    const Items items = itemsOf(beyond);
    if (items.listed.empty()) return {};
    return formatText(msg::notKeptFormat, items.listed.c_str(), std::string(formatName(version)).c_str(), items.pronoun,
                      items.pronoun);
}

std::string leftOutLine(const BeyondImage& beyond) {
    const Items items = itemsOf(beyond);
    if (items.listed.empty()) return {};
    return formatText(msg::leftOutFormat, items.listed.c_str(), items.pronoun);
}

}  // namespace tesmar
