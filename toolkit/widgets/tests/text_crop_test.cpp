// The cut of a cropped line that the text boxes share: the longest start that fits, found in a few
// measures whatever the line's length.
#include "toolkit/widgets/text_crop_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCrop, LongestFittingStartTakesLogarithmicallyManyMeasures) {
    // Each unit is 3 wide; a high surrogate's pair is kept whole.
    std::u16string pair = u"ab";
    pair[0] = 0xD83D, pair[1] = 0xDE00;
    struct Case {
        std::u16string text;
        int32_t room;
        size_t keep;
    } const cases[] = {
        {u"", 10, 0},
        {u"abc", 2, 0},
        {u"abc", 3, 1},
        {u"abc", 9, 3},
        {u"abc", 100, 3},
        {u"a" + pair + u"b", 6, 1},
        {u"a" + pair + u"b", 9, 3},
        {std::u16string(1'000'000, u'x'), 1'500'000, 500'000},
        {std::u16string(1'000'000, u'x'), 3'000'000, 1'000'000},
    };
    for (const Case& c : cases) {
        int measures = 0;
        const size_t keep = LongestFittingStart(c.text.c_str(), c.text.size(), c.room, [&](const char16_t*, size_t n) {
            ++measures;
            return int32_t(3 * n);
        });
        EXPECT_EQ(keep, c.keep) << c.text.size() << " in " << c.room;
        EXPECT_LE(measures, 21) << c.text.size() << " in " << c.room; // log2 of a million, and one
    }
}

} // namespace
