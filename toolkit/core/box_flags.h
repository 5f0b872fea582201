/*
 * Bit constants for the flag words a box keeps: the 32-bit change and state words, the mode word,
 * whose bits fall into groups each covered by a mask, and the 16-bit cache marks. Each named flag
 * is a single bit of its word. Bit 0x4000000 of the change word and bit 0x40000 of the state word
 * are not assigned.
 */
#pragma once
// The bits of a box's change flags, state flags, mode word and cache-mark word.
#include <cstdint>

// Change flags.
constexpr uint32_t kChangeStyleDirty = 0x1;
constexpr uint32_t kChangeLayoutQueued = 0x2;
// Cleared with kChangeSubtreeDirty at the end of each Paint, whether or not the box was culled.
constexpr uint32_t kChangeRepaintPending = 0x4;
constexpr uint32_t kChangeHasAnchor = 0x8;
constexpr uint32_t kChangeLayoutStale = 0x10;
// Set by the first Arrange. Only that call sends the initialized event, and it skips the event for
// the scene's root box.
constexpr uint32_t kChangeArranged = 0x20;
constexpr uint32_t kChangeConstructed = 0x40;
constexpr uint32_t kChangeAttached = 0x80;
// Ends the walks in GetFramePosition and GetFrameClientRect, because a framed ancestor is the
// origin of its window's coordinates.
constexpr uint32_t kChangeFramed = 0x100;
// A flowed box is placed by its parent's layout alone. ApplyPlacementToStyle and PlaceByStyle skip
// its own style edges, and the box that owns it as a layer does not arrange it.
constexpr uint32_t kChangeFlowed = 0x200;
constexpr uint32_t kChangeLayered = 0x400;
constexpr uint32_t kChangeLayerStack = 0x800;
constexpr uint32_t kChangeLayerBelow = 0x1000;
constexpr uint32_t kChangeHasListeners = 0x2000;
constexpr uint32_t kChangeFixedRowSize = 0x4000;
// Makes HitTest answer null instead of the box itself, while its scroll bars, layers and children
// can still be hit.
constexpr uint32_t kChangeIgnoreEvents = 0x8000;
constexpr uint32_t kChangeBlockEvents = 0x10000;
constexpr uint32_t kChangeTranslucent = 0x20000;
constexpr uint32_t kChangeLayoutRoot = 0x40000;
// Set by the first Paint, which queues the box on the scene's presented list once.
constexpr uint32_t kChangePainted = 0x80000;
constexpr uint32_t kChangeHoldsContent = 0x100000; // its gadget built content with a placeholder
constexpr uint32_t kChangeContentChild = 0x200000;
constexpr uint32_t kChangeSubtreeDirty = 0x400000;
constexpr uint32_t kChangeReported = 0x800000;
constexpr uint32_t kChangeForceNoLayering = 0x1000000;
// Held during Arrange. A re-entrant Arrange only counts nesting in the record, and the outermost
// call clears this flag together with the stale, queued and reported flags. FollowChildChange
// declines while the flag is set.
constexpr uint32_t kChangeArranging = 0x2000000;
constexpr uint32_t kChangeSourceSnapshot = 0x8000000;
constexpr uint32_t kChangeTargetSnapshot = 0x10000000;
constexpr uint32_t kChangeGadgetInstance = 0x20000000; // its gadget script instance is made

// State flags.
constexpr uint32_t kStateHidden = 0x1;
constexpr uint32_t kStateCollapsed = 0x2;
constexpr uint32_t kStateDeflated = 0x4;
constexpr uint32_t kStateOverflowed = 0x8;
constexpr uint32_t kStateGrew = 0x10;
constexpr uint32_t kStateHovered = 0x20;
constexpr uint32_t kStatePressed = 0x40;
constexpr uint32_t kStateDragged = 0x80;
constexpr uint32_t kStateDragHovered = 0x100;
constexpr uint32_t kStateFocused = 0x200;
constexpr uint32_t kStateDisabled = 0x400;
constexpr uint32_t kStateEngaged = 0x800;
constexpr uint32_t kStatePopped = 0x1000;
constexpr uint32_t kStateToggled = 0x2000;
constexpr uint32_t kStateSelected = 0x4000;
constexpr uint32_t kStateExpanded = 0x8000;
constexpr uint32_t kStateAnimating = 0x10000;
constexpr uint32_t kStateBit17 = 0x20000;
constexpr uint32_t kStateMinimized = 0x80000;
constexpr uint32_t kStateMaximized = 0x100000;
constexpr uint32_t kStateActive = 0x200000;
constexpr uint32_t kStateHiddenByAncestor = 0x400000;
constexpr uint32_t kStateExcluded = 0x800000;
// Keeps the box out of hit testing. Unlike kStateExcluded, it does not keep the box out of
// painting or out of its parent's visual bounds.
constexpr uint32_t kStateOrnament = 0x1000000;
// Arrange and FollowChildChange return at once while this is set.
constexpr uint32_t kStateBlockUpdate = 0x2000000;
constexpr uint32_t kStateCaptured = 0x4000000;
constexpr uint32_t kStateReplicated = 0x8000000;
constexpr uint32_t kStateRecordPrior = 0x10000000;
constexpr uint32_t kStateContentPending = 0x20000000;
constexpr uint32_t kStateDisabledByAncestor = 0x40000000;
constexpr uint32_t kStateNoScrollbarArrange = 0x80000000;

// Mode groups of the mode word; a getter answers the highest set bit of its group.
constexpr uint32_t kModeFocusIgnore = 1, kModeFocusNormal = 2, kModeFocusDefer = 4;
constexpr uint32_t kModeFocusMask = 0x7;
constexpr uint32_t kModeDragData = 8, kModeDragMove = 16, kModeDragWindow = 32;
constexpr uint32_t kModeDragMask = 0x38;
constexpr uint32_t kModeToggleTwo = 64, kModeToggleThree = 128;
constexpr uint32_t kModeToggleMask = 0xC0;
constexpr uint32_t kModeSelectableItem = 256, kModeSelectableBlock = 512;
constexpr uint32_t kModeSelectableMask = 0x300;
constexpr uint32_t kModeSelectSingle = 1024, kModeSelectMultiple = 2048, kModeSelectContiguous = 4096;
constexpr uint32_t kModeSelectMask = 0x1C00;
constexpr uint32_t kModeCursorWrap = 8192;
constexpr uint32_t kModeCursorMask = 0x2000;
constexpr uint32_t kModeBit14 = 0x4000;

// Cache marks (low bits of the presence word).
constexpr uint16_t kMarkMeasuredWidth = 0x1;
constexpr uint16_t kMarkVisualBounds = 0x2; // the child array's rectangle holds them
constexpr uint16_t kMarkFramePosition = 0x4;
// Set once GetPaintOutsets has filled the stored outsets. Later calls return those outsets
// unchanged until the mark is cleared.
constexpr uint16_t kMarkPaintOutsets = 0x8;
constexpr uint16_t kMarkTransformed = 0x10;
constexpr uint16_t kMarkFramedKnown = 0x20;
constexpr uint16_t kMarkFramedDescendant = 0x40;

// Construction values.
constexpr uint32_t kChangeInitial = 0x00800217;
