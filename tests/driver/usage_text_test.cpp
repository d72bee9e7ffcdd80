#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "common/messages.h"

namespace tesmar {
namespace {

std::string wholeUsage() {
    return std::string(msg::usageIntro) + std::string(msg::usageCompression) + std::string(msg::usageExpansion);
}

// Lines with the full-width colon and the ellipsis, as iconv -f UTF-8
// -t CP932 encodes them: "：" is 81 46 and "…" is 81 63.
TEST(UsageText, HoldsTheShiftJisBytesOfItsLines) {
    const std::string_view lines[] = {
        // "使用法：tesmar    {圧縮オプション} <BMP file>   (圧縮)"
        "\x8E\x67\x97\x70\x96\x40\x81\x46tesmar    {\x88\xB3\x8F\x6B\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93}"
        " <BMP file>   (\x88\xB3\x8F\x6B)\n",
        // "      ：tesmar -d {展開オプション} <QVZ file>   (展開)"
        "      \x81\x46tesmar -d {\x93\x57\x8A\x4A\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93} <QVZ file>   "
        "(\x93\x57\x8A\x4A)\n",
        // "    -1        … 速度優先"
        "    -1        \x81\x63 \x91\xAC\x93\x78\x97\x44\x90\xE6\n",
        // "     :        …     :     (default -6)"
        "     :        \x81\x63     :     (default -6)\n",
        // "    -t <閾値> … 補間係数算出の収束判定の閾値を直接設定"
        "    -t <\xE8\x87\x92\x6C> \x81\x63 \x95\xE2\x8A\xD4\x8C\x57\x90\x94\x8E\x5A\x8F\x6F\x82\xCC\x8E\xFB\x91\xA9"
        "\x94\xBB\x92\xE8\x82\xCC\xE8\x87\x92\x6C\x82\xF0\x92\xBC\x90\xDA\x90\xDD\x92\xE8\n",
        // "    -c        … version 1.0 のフォーマットで圧縮する"
        "    -c        \x81\x63 version 1.0 \x82\xCC\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67\x82\xC5\x88\xB3"
        "\x8F\x6B\x82\xB7\x82\xE9\n",
        // "    -n        … 16色画像展開時に専用アルゴリズムを使わない"
        "    -n        \x81\x63 16\x90\x46\x89\xE6\x91\x9C\x93\x57\x8A\x4A\x8E\x9E\x82\xC9\x90\xEA\x97\x70\x83\x41\x83\x8B"
        "\x83\x53\x83\x8A\x83\x59\x83\x80\x82\xF0\x8E\x67\x82\xED\x82\xC8\x82\xA2\n",
    };
    std::string usage = wholeUsage();
    for (std::string_view line : lines) {
        EXPECT_NE(usage.find(line), std::string::npos) << "missing line: " << line;
    }
    // The UTF-8 forms of "…" and "：" must not have slipped in.
    EXPECT_EQ(usage.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(usage.find("\xEF\xBC\x9A"), std::string::npos);
}

TEST(UsageText, HasThreeBlocksOfFourTwelveAndFiveLines) {
    struct Block {
        std::string_view text;
        long lines;
    };
    for (Block block : {Block{msg::usageIntro, 4}, Block{msg::usageCompression, 12}, Block{msg::usageExpansion, 5}}) {
        EXPECT_EQ(std::count(block.text.begin(), block.text.end(), '\n'), block.lines);
        EXPECT_EQ(block.text.back(), '\n');
    }
    EXPECT_EQ(msg::usageCompression.substr(0, 1), "\n");
    EXPECT_EQ(msg::usageExpansion.substr(0, 1), "\n");
    // The second line names the product and its version, in plain ASCII.
    std::string_view intro = msg::usageIntro;
    size_t start = intro.find('\n') + 1;
    std::string_view banner = intro.substr(start, intro.find('\n', start) - start);
    EXPECT_NE(banner.find("Tesmar"), std::string_view::npos);
    EXPECT_NE(banner.find("1.1"), std::string_view::npos);
    EXPECT_TRUE(std::all_of(banner.begin(), banner.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
}

}  // namespace
}  // namespace tesmar
