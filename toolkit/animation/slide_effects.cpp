#include "toolkit/animation/slide_effects.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixels/raster_rect.h"
#include "graphics/raster/blitter.h"

void oxAxisEffect::DrawPicture(const oxPixelBuffer& picture, const RECT& to) {
    oxPixelBuffer surface = surface_.Target();
    oxBlitter().DrawImage(surface, &to, picture, nullptr, false, false);
}

bool oxMoveEffect::RenderFrame(float a) {
    const int32_t w = source_.width, h = source_.height;
    const float dx = parameters_[0], dy = parameters_[1];
    const int32_t x = int32_t(float(w) * (1.0f - a) * dx), y = int32_t(float(h) * (1.0f - a) * dy);
    const RECT full{0, 0, w, h}, moved{x, y, w + x, h + y};
    surface_.BeginBatch();
    RECT update = moved;
    // Going back (a curve that swings) uncovers source again: redraw what the target left.
    if (a < last_ || a < 0.0f || a > 1.0f) {
        RECT parts[4];
        const int n = SubtractRect(full, moved, parts);
        oxPixelBuffer surface = surface_.Target();
        for (int i = 0; i < n; ++i)
            oxBlitter().DrawImage(surface, &parts[i], source_, &parts[i], false, false);
        update = full;
    }
    last_ = a;
    DrawPicture(target_, moved);
    oxUpdateItem item;
    item.source = RECT{std::max(update.left, 0), std::max(update.top, 0), update.right, update.bottom};
    item.destination = item.source;
    SetUpdateItem(item);
    surface_.EndBatch();
    return DrawProgress(a, false);
}

namespace {

// Where a picture of `size` stands along one axis: the source, then the target.
void PushOffsets(float d, int32_t size, float a, int32_t* source, int32_t* target) {
    const float s = float(size);
    if (d < 0) {
        *source = int32_t(-s * a);
        *target = int32_t(s - s * a);
    } else if (d > 0) {
        *source = int32_t(s * a);
        *target = int32_t(s * a - s);
    } else {
        *source = *target = 0;
    }
}

// Whether both pictures are plain copies onto the surface: its size, its depth and, at 32 bits, its
// row length, so that drawing them would copy their rows unchanged.
bool CopiesRows(const oxPixelBuffer& surface, const oxPixelBuffer& a, const oxPixelBuffer& b) {
    for (const oxPixelBuffer* p : {&a, &b})
        if (!p->HasPixels() || p->width != surface.width || p->height != surface.height || p->bpp != surface.bpp ||
            (surface.bpp != 16 && (surface.bpp != 32 || p->stride != surface.stride)))
            return false;
    return surface.HasPixels();
}

// The source at (sx, sy) and the target over it at (tx, ty), row by row together, so that each row
// of the surface is written once while it is at hand rather than in two passes over the surface.
// Each picture covers a band of rows with the same columns on every one: worked out once per frame.
void CopyPushRows(oxPixelBuffer& surface, const oxPixelBuffer& source, int32_t sx, int32_t sy,
                  const oxPixelBuffer& target, int32_t tx, int32_t ty) {
    const int32_t w = surface.width, h = surface.height, bytes = surface.bpp / 8;
    struct Band {
        int32_t top = 0, bottom = 0; // rows of the surface
        const uint8_t* from = nullptr;
        size_t at = 0, count = 0;
        intptr_t step = 0;
    };
    auto band = [&](const oxPixelBuffer& picture, int32_t x, int32_t y) {
        Band b;
        const int32_t left = std::max(x, 0), right = std::min(x + w, w);
        if (left >= right) return b;
        b.top = std::max(y, 0);
        b.bottom = std::min(y + h, h);
        if (b.top >= b.bottom) return b;
        b.from = picture.GetRow8(b.top - y) + size_t(left - x) * bytes;
        b.step = picture.rowStep;
        b.at = size_t(left) * bytes;
        b.count = size_t(right - left) * bytes;
        return b;
    };
    Band first = band(source, sx, sy), second = band(target, tx, ty);
    const intptr_t step = surface.rowStep;
    uint8_t* row = surface.GetRow8(0);
    for (int32_t y = 0; y < h; ++y, row += step) {
        if (y >= first.top && y < first.bottom) {
            std::memcpy(row + first.at, first.from, first.count);
            first.from += first.step;
        }
        if (y >= second.top && y < second.bottom) {
            std::memcpy(row + second.at, second.from, second.count);
            second.from += second.step;
        }
    }
}

} // namespace

bool oxPushEffect::RenderFrame(float a) {
    const int32_t w = source_.width, h = source_.height;
    int32_t sx, tx, sy, ty;
    PushOffsets(parameters_[0], w, a, &sx, &tx);
    PushOffsets(parameters_[1], h, a, &sy, &ty);
    surface_.BeginBatch();
    oxPixelBuffer surface = surface_.Target();
    if (CopiesRows(surface, source_, target_)) {
        CopyPushRows(surface, source_, sx, sy, target_, tx, ty);
    } else {
        DrawPicture(source_, RECT{sx, sy, w + sx, h + sy});
        DrawPicture(target_, RECT{tx, ty, w + tx, h + ty});
    }
    oxUpdateItem item;
    item.source = item.destination = RECT{0, 0, w, h};
    SetUpdateItem(item);
    surface_.EndBatch();
    return DrawProgress(a, false);
}

bool oxSquashEffect::RenderFrame(float a) {
    const int32_t w = source_.width, h = source_.height;
    const float dx = parameters_[0], dy = parameters_[1];
    const float ex = dx < 0 ? 1.0f - a : a, ey = dy < 0 ? 1.0f - a : a;
    const int32_t sx = int32_t(float(w) * ex), sy = int32_t(float(h) * ey);
    const RECT first{dx != 0 ? sx : 0, dy != 0 ? sy : 0, w, h};
    const RECT second{0, 0, dx != 0 ? sx : w, dy != 0 ? sy : h};
    const bool backwards = dx < 0 || dy < 0;
    surface_.BeginBatch();
    // An empty side draws nothing.
    if (!IsRectEmpty(first)) DrawPicture(backwards ? target_ : source_, first);
    if (!IsRectEmpty(second)) DrawPicture(backwards ? source_ : target_, second);
    oxUpdateItem item;
    item.source = item.destination = RECT{0, 0, w, h};
    SetUpdateItem(item);
    surface_.EndBatch();
    return DrawProgress(a, false);
}
