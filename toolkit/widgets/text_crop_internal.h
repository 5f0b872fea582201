#pragma once
// The cut of a cropped line, shared by the text boxes that end a line in dots.
#include <cstddef>
#include <cstdint>

// The length of the longest start of `text` (at most `length` units) whose width `measure(text, n)`
// is at most `room`, found by halving: a start is never narrower than a shorter one, so a line of
// any length costs a few dozen measures. A character of two units is kept whole or not at all.
template <class Measure>
size_t LongestFittingStart(const char16_t* text, size_t length, int32_t room, Measure&& measure) {
    size_t keep = 0;
    for (size_t low = 0, high = length; low < high;) {
        const size_t mid = low + (high - low + 1) / 2;
        if (measure(text, mid) <= room) {
            keep = low = mid;
        } else {
            high = mid - 1;
        }
    }
    if (keep > 0 && keep < length && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
    return keep;
}
