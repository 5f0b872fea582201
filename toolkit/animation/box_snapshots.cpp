/*
 * Takes, attaches, removes and repaints the snapshots a box shows during a transition. A snapshot
 * is read from the box's transition host canvas; then the pictures of descendant boxes that own
 * separate windows are drawn over it where those windows stand. Attaching or detaching sets or
 * clears the layer's change flag on the box (on detach also on its framed descendants that hold
 * it), and a nonzero layer requests a repaint.
 */
#include "toolkit/animation/box_snapshots.h"

#include "graphics/paint/canvas.h"
#include "graphics/raster/blitter.h"
#include "platform/win/window.h"
#include "toolkit/animation/snapshot.h"
#include "toolkit/animation/transition.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/box_frame.h"
#include "toolkit/core/box_paint_services.h"

namespace {

uint32_t FlagOf(int layer) {
    // A nonzero layer is the source snapshot, zero the target.
    return layer ? kChangeSourceSnapshot : kChangeTargetSnapshot;
}

// The boxes below with windows of their own paint there, not in the frame the snapshot was read
// from: each one's picture goes over the snapshot where its window stands.
void CompositeFrameSnapshots(oxBox* box, oxSnapshot* snapshot, HWND frameWindow) {
    oxCanvas* into = snapshot->GetCanvas();
    if (!into || !into->HasTarget() || !frameWindow) return;
    oxPixelBuffer destination = into->Target();
    const oxRect at = snapshot->GetRect();
    for (oxBox* b = box->GetNextBox(box, false, false); b; b = b->GetNextBox(box, false, false)) {
        if (!b->HasSideTableEntry(kHasFrame) || b->IsEffectivelyHidden() || b->IsCollapsed()) continue;
        oxTransitionHost own;
        RECT placed;
        // Boxes with no host canvas, whose host window is the frame window itself, or whose window
        // rectangle cannot be read are skipped.
        if (!oxFindTransitionHost(b, &own) || !own.canvas || own.window == frameWindow ||
            !GetWindowRect(own.window, &placed))
            continue;
        POINT corner{placed.left, placed.top};
        // The window's screen corner becomes frame-client coordinates and then, in to, a place
        // relative to the snapshot: a corner at (120, 80) over a snapshot at (100, 50) draws at
        // (20, 30).
        ScreenToClient(frameWindow, &corner);
        const oxPoint size = b->GetPacked(1);
        oxSnapshot part;
        const oxRect whole{0, 0, size.x, size.y};
        part.CaptureRegion(own.canvas, &whole, whole);
        const oxPixelBuffer* picture = part.GetPicture();
        if (!picture) continue;
        const RECT to{corner.x - at.x, corner.y - at.y, corner.x - at.x + picture->width,
                      corner.y - at.y + picture->height};
        oxBlitter().DrawImage(destination, &to, *picture, nullptr, false, false);
    }
}

} // namespace

oxSnapshot* oxBoxTakeSnapshot(oxBox* box) {
    oxTransitionHost host;
    if (!oxFindTransitionHost(box, &host) || !host.canvas) return nullptr;
    oxSnapshot* snapshot = oxTakeBoxSnapshot(box, host.canvas);
    // Only boxes with framed descendants go through the compositing pass.
    if (snapshot && box->HasFramedDescendants()) CompositeFrameSnapshots(box, snapshot, host.window);
    return snapshot;
}

void oxBoxAttachSnapshot(oxBox* box, oxSnapshot* snapshot, int layer) {
    if (!box || !snapshot) return;
    oxSetBoxSnapshot(box, snapshot, layer);
    box->SetChangeFlag(FlagOf(layer), true);
    if (layer) box->RequestRepaint();
}

void oxBoxDetachSnapshot(oxBox* box, int layer) {
    if (!box) return;
    oxRemoveBoxSnapshot(box, layer);
    box->SetChangeFlag(FlagOf(layer), false);
    // The boxes below with windows of their own drop theirs too.
    for (oxBox* b = box->GetNextBox(box, false, false); b; b = b->GetNextBox(box, false, false))
        if (b->TestChangeFlags(kChangeFramed) && b->TestChangeFlags(FlagOf(layer))) {
            oxRemoveBoxSnapshot(b, layer);
            b->SetChangeFlag(FlagOf(layer), false);
        }
    if (layer) box->RequestRepaint();
}

void oxBoxRenderTargetSnapshot(oxBox* box) {
    oxTransitionHost host;
    // Nothing is painted unless a target snapshot (layer 0) is attached and a host canvas exists.
    if (!box || !oxFindBoxSnapshot(box, 0) || !oxFindTransitionHost(box, &host) || !host.canvas) return;
    // The box paints in its parent's coordinates: the canvas's origin moves to the parent.
    const oxPoint at = box->GetParent() ? box->GetParent()->GetFramePosition() : oxPoint{0, 0};
    oxBoxPaintServices& s = oxGetBoxPaintServices();
    s.OffsetOrigin(host.canvas, at.x, at.y);
    box->Paint(host.canvas);
    // The origin is moved back, so later painting on the shared canvas is not shifted.
    s.OffsetOrigin(host.canvas, -at.x, -at.y);
}
