// The box's state flags, their setters, the mode word and the prior-value side table.
#include <vector>

#include "runtime/hash_map.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_change_log.h"
#include "toolkit/core/box_frame.h"
#include "toolkit/core/box_gadget.h"
#include "toolkit/core/box_internal.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/core/event.h"
#include "toolkit/style/attribute_value.h"

namespace {

// Pairs a state bit in stateFlags_ with the attribute atom under which that state reads as text;
// oxStateAttributeText searches the kStateNames table by atom to find the bit to test.
struct StateName {
    uint32_t mask;
    oxAtom atom;
};

// The states that carry an attribute atom, in bit order.
constexpr StateName kStateNames[] = {
    {kStateHidden, kAtomHidden},         {kStateCollapsed, kAtomCollapsed}, {kStateDeflated, kAtomDeflated},
    {kStateOverflowed, kAtomOverflowed}, {kStateGrew, kAtomGrew},           {kStateHovered, kAtomHovered},
    {kStatePressed, kAtomPressed},       {kStateDragged, kAtomDragged},     {kStateDragHovered, kAtomDragHovered},
    {kStateFocused, kAtomFocused},       {kStateDisabled, kAtomDisabled},   {kStateEngaged, kAtomEngaged},
    {kStatePopped, kAtomPopped},         {kStateToggled, kAtomToggled},     {kStateSelected, kAtomSelected},
    {kStateExpanded, kAtomExpanded},     {kStateMinimized, kAtomMinimized}, {kStateMaximized, kAtomMaximized},
    {kStateActive, kAtomActive},         {kStateOrnament, kAtomOrnament},   {kStateCaptured, kAtomBoxCaptured},
};

// Side table from box pointer to that box's change log, built on first use as a function-local
// static; it owns the logs, and only ClearChangeLog deletes them.
NUBO::oxPtrHashMap<oxBoxChangeLog*>& ChangeLogTable() {
    static NUBO::oxPtrHashMap<oxBoxChangeLog*> table;
    return table;
}

// Returns the existing log for the box, or makes one only when create is true; if the nothrow
// allocation fails nothing is inserted and null comes back, so callers skip the recording.
oxBoxChangeLog* ChangeLogOf(const oxBox* box, bool create) {
    auto& table = ChangeLogTable();
    if (auto* node = table.Find(box)) return node->value;
    if (!create) return nullptr;
    auto* log = new (std::nothrow) oxBoxChangeLog;
    if (log) table.Insert(box, log);
    return log;
}

// Whether the state reads as set: `hidden` and `disabled` count their ancestor bits too.
bool ReadState(uint32_t flags, uint32_t mask) {
    // Widening the mask makes an inherited state read as set: a box with only
    // kStateHiddenByAncestor gives (flags & (kStateHidden | kStateHiddenByAncestor)) != 0, so its
    // `hidden` text is "true".
    if (mask == kStateHidden) mask |= kStateHiddenByAncestor;
    if (mask == kStateDisabled) mask |= kStateDisabledByAncestor;
    return (flags & mask) != 0;
}

} // namespace

// A null text records a removal entry rather than an attribute value, so a replay can take the
// attribute away again; the log is created if the box has none yet.
void oxRecordPriorAttribute(oxBox* box, oxAtom atom, const WCHAR* text) {
    if (oxBoxChangeLog* log = ChangeLogOf(box, true))
        log->Record(text ? oxBoxChangeLog::kAttribute : oxBoxChangeLog::kRemoveAttribute, atom, box, false, text);
}

void oxBox::SetStateFlag(uint32_t mask, bool on) {
    // Recording happens before the flag changes. A mask that is only kStateRecordPrior is never
    // logged, so turning recording on or off leaves no entry of its own.
    if ((stateFlags_ & kStateRecordPrior) && mask != kStateRecordPrior) {
        if (oxBoxChangeLog* log = ChangeLogOf(this, true)) {
            // bits &= bits - 1 drops the lowest set bit each turn, and bits & (0u - bits) isolates
            // it, so each bit gets its own entry: mask 0b1010 records 0b0010, then 0b1000. Entries
            // are made whether or not the bit will actually change.
            for (uint32_t bits = mask & ~kStateRecordPrior; bits; bits &= bits - 1)
                log->Record(oxBoxChangeLog::kState, bits & (0u - bits), this, false, nullptr);
        }
    }
    // Plain set or clear of every bit in mask, with no announcement or restyle; callers that need
    // those go through SetSimpleState.
    if (on)
        stateFlags_ |= mask;
    else
        stateFlags_ &= ~mask;
}

// An existing log with no entries reads the same as no log at all. Passing create as false means a
// query never allocates a log.
const oxBoxChangeLog* oxBox::GetChangeLog() const {
    oxBoxChangeLog* log = ChangeLogOf(this, false);
    return log && !log->GetEntries().empty() ? log : nullptr;
}

// A box without a log does nothing; the log stays in the table after the replay.
void oxBox::ReplayChangeLog() {
    if (oxBoxChangeLog* log = ChangeLogOf(this, false)) log->Replay(this);
}

void oxBox::ClearChangeLog() {
    auto& table = ChangeLogTable();
    // The emptiness check skips the lookup when no box has a log. The log is deleted before its
    // entry is erased, which ends the table's ownership of it.
    if (table.IsEmpty()) return;
    if (auto* node = table.Find(this)) {
        delete node->value;
        table.Erase(this);
    }
}

const WCHAR* oxStateAttributeText(const oxBox* box, oxAtom attribute) {
    // Only attributes listed in kStateNames give text; any other atom returns null, so callers can
    // tell a state from an ordinary attribute.
    for (const StateName& s : kStateNames) {
        if (s.atom == attribute) return ReadState(box->GetStateFlags(), s.mask) ? u"true" : u"false";
    }
    return nullptr;
}

// Unlike SetStateFlag, this writes changeFlags_ with no recording into the change log.
void oxBox::SetChangeFlag(uint32_t mask, bool on) {
    if (on)
        changeFlags_ |= mask;
    else
        changeFlags_ &= ~mask;
}

void oxBox::SetPresence(uint16_t mask, bool on) {
    // The casts keep the result in 16 bits, since ~mask is computed after promotion to int.
    presence_ = on ? uint16_t(presence_ | mask) : uint16_t(presence_ & ~mask);
}

bool oxBox::IsVisibleAndEnabled() const {
    // Walks from this box up through parent_ to the root: any box on the way that reads as hidden,
    // collapsed or disabled makes the whole answer false.
    for (const oxBox* b = this; b; b = b->parent_) {
        if (b->IsEffectivelyHidden() || b->IsCollapsed() || b->IsEffectivelyDisabled()) return false;
    }
    return true;
}

bool oxBox::IsFocusable() const {
    // Needs both the normal focus mode and a visible, enabled chain of ancestors.
    return GetFocusMode() == kModeFocusNormal && IsVisibleAndEnabled();
}

// Shared path for the simple states. An unchanged value still announces, with changed set to
// false, but leaves the flag and styles alone; a real change sets the flag (logged if recording),
// announces it as changed, then restyles the boxes whose style depends on the attribute. Any set
// bit of mask counts as on.
void oxBox::SetSimpleState(uint32_t mask, oxAtom attribute, bool value, bool announce, bool restyle) {
    if (((stateFlags_ & mask) != 0) == value) {
        if (announce) NotifyAttributeChange(attribute, false);
        return;
    }
    SetStateFlag(mask, value);
    if (announce) NotifyAttributeChange(attribute, true);
    if (restyle) UpdateStateStyles(attribute);
}

// A part to which its gadget box forwards the state takes the gadget box's value, unless forced.
bool oxBox::OwnerMappedState(oxAtom state, bool value, bool forced) {
    // The passed value stands when forced, when there is no owner or owner gadget, or when the
    // gadget does not list this box as the part for the state; otherwise the owner's own state
    // text decides, so a part follows its owner's "true" or "false" whatever value was asked for.
    if (forced || !owner_ || !owner_->gadget_ || !owner_->gadget_->IsPartWithKey(owner_, this, state)) return value;
    return ParseBool(oxStateAttributeText(owner_, state));
}

void oxBox::SetHovered(bool value, bool forced) {
    value = OwnerMappedState(kAtomHovered, value, forced);
    // A disabled box refuses to turn hovered: the attribute is announced as unchanged and the flag
    // stays clear. Clearing hover still goes through.
    if (value && IsEffectivelyDisabled()) {
        NotifyAttributeChange(kAtomHovered, false);
        return;
    }
    SetSimpleState(kStateHovered, kAtomHovered, value, true, true);
}

void oxBox::SetPressed(bool value, bool forced) {
    value = OwnerMappedState(kAtomPressed, value, forced);
    // Same rule as hover: a disabled box cannot become pressed, but can be released.
    if (value && IsEffectivelyDisabled()) {
        NotifyAttributeChange(kAtomPressed, false);
        return;
    }
    SetSimpleState(kStatePressed, kAtomPressed, value, true, true);
}

void oxBox::SetDragged(bool value, bool forced) {
    // Dragged, drag-hovered, engaged, toggled, selected and expanded take the owner-mapped value
    // and have no disabled check.
    value = OwnerMappedState(kAtomDragged, value, forced);
    SetSimpleState(kStateDragged, kAtomDragged, value, true, true);
}

void oxBox::SetDragHovered(bool value, bool forced) {
    value = OwnerMappedState(kAtomDragHovered, value, forced);
    SetSimpleState(kStateDragHovered, kAtomDragHovered, value, true, true);
}

void oxBox::SetEngaged(bool value, bool forced) {
    value = OwnerMappedState(kAtomEngaged, value, forced);
    SetSimpleState(kStateEngaged, kAtomEngaged, value, true, true);
}

void oxBox::SetToggled(bool value, bool forced) {
    value = OwnerMappedState(kAtomToggled, value, forced);
    SetSimpleState(kStateToggled, kAtomToggled, value, true, true);
}

void oxBox::SetSelected(bool value, bool forced) {
    value = OwnerMappedState(kAtomSelected, value, forced);
    SetSimpleState(kStateSelected, kAtomSelected, value, true, true);
}

void oxBox::SetExpanded(bool value, bool forced) {
    value = OwnerMappedState(kAtomExpanded, value, forced);
    SetSimpleState(kStateExpanded, kAtomExpanded, value, true, true);
}

void oxBox::SetPopped(bool value) {
    // Popped and grew are set directly, with no owner mapping; grew announces but passes false for
    // restyle.
    SetSimpleState(kStatePopped, kAtomPopped, value, true, true);
}

void oxBox::SetGrew(bool value) {
    SetSimpleState(kStateGrew, kAtomGrew, value, true, false);
}

void oxBox::SetAnimating(bool value) {
    // Animating, bit 17 and no-scrollbar-arrange set the bit only: no announcement and no restyle,
    // though the change is still logged when recording is on.
    SetStateFlag(kStateAnimating, value);
}

void oxBox::SetStateBit17(bool value) {
    SetStateFlag(kStateBit17, value);
}

void oxBox::SetNoScrollbarArrange(bool value) {
    SetStateFlag(kStateNoScrollbarArrange, value);
}

void oxBox::SetModeBit14(bool value) {
    // The mode word is written directly, so this bit is never recorded in the change log.
    modeFlags_ = value ? (modeFlags_ | kModeBit14) : (modeFlags_ & ~kModeBit14);
}

void oxBox::SetOverflowed(bool value) {
    // The early return skips the unchanged announcement that SetSimpleState would otherwise make.
    if (((stateFlags_ & kStateOverflowed) != 0) == value) return;
    SetSimpleState(kStateOverflowed, kAtomOverflowed, value, true, true);
}

void oxBox::SetMaximized(bool value) {
    if (((stateFlags_ & kStateMaximized) != 0) == value) return;
    SetSimpleState(kStateMaximized, kAtomMaximized, value, true, true);
}

void oxBox::SetMinimized(bool value) {
    if (((stateFlags_ & kStateMinimized) != 0) == value) return;
    SetSimpleState(kStateMinimized, kAtomMinimized, value, true, true);
}

void oxBox::SetActive(bool value) {
    // The root's window keeps its geometry from the root box: leaving it is a change it must hear of.
    if (!value && (stateFlags_ & kStateActive) && scene_ && scene_->GetRootBox() == this) scene_->RefitWindow();
    // RefitWindow above runs while kStateActive is still set, before the flag is cleared and
    // announced.
    SetSimpleState(kStateActive, kAtomActive, value, true, true);
}

void oxBox::SetFocused(bool value, bool keepFrameFocus, bool quiet) {
    // The prior value is kept because SetSimpleState changes the flag first; the frame only
    // follows a real change, and only when not quiet and the box has a frame.
    const bool was = (stateFlags_ & kStateFocused) != 0;
    SetSimpleState(kStateFocused, kAtomFocused, value, true, true);
    if (was == value || quiet || !(presence_ & kHasFrame)) return;
    if (!value) {
        DropFrameFocus(keepFrameFocus);
        return;
    }
    // Gaining focus focuses the box's own frame; losing it goes through DropFrameFocus.
    if (oxBoxFrame* frame = GetFrame()) frame->SetFocus(true);
}

void oxBox::DropFrameFocus(bool keepFrameFocus) {
    // Without a frame of its own nothing happens, not even the hand-off to the host's frame.
    oxBoxFrame* frame = (presence_ & kHasFrame) ? GetFrame() : nullptr;
    if (!frame) return;
    frame->SetFocus(false);
    if (keepFrameFocus) return;
    // Unless keepFrameFocus is set, focus moves on to the frame of the box FindFrameBox returns,
    // so the outer frame keeps focus.
    oxBox* host = FindFrameBox();
    if (oxBoxFrame* outer = host ? host->GetFrame() : nullptr) outer->SetFocus(true);
}

void oxBox::SetCaptured(bool value) {
    const bool was = (stateFlags_ & kStateCaptured) != 0;
    SetSimpleState(kStateCaptured, kAtomBoxCaptured, value, true, true);
    // Only a change from captured to not captured goes on: a capture-released mouse event is built
    // at the current cursor position and sent to this box after the flag has been cleared and
    // announced.
    if (value || !was) return;
    oxPoint screen, client;
    oxGetBoxFrameServices().GetCursorPosition(this, &screen, &client);
    oxMouseEvent released(kAtomCaptureReleased, this, nullptr, 0, nullptr, 0, client, screen, false, false, false);
    HandleEvent(&released);
}

void oxBox::RefreshOwnFrame() {
    // Only the box's own frame is refreshed, and only when the presence word says it has one.
    if (!(presence_ & kHasFrame)) return;
    if (oxBoxFrame* frame = GetFrame()) frame->Refresh(false);
}

// The three quiet states: no announcement, and unchanged only while the box is attached.
void oxBox::SetOrnament(bool value) {
    // A detached box writes the bit even when it already holds the value; only an attached box
    // skips an unchanged write.
    if ((changeFlags_ & kChangeAttached) && ((stateFlags_ & kStateOrnament) != 0) == value) return;
    SetStateFlag(kStateOrnament, value);
}

void oxBox::SetBlockUpdate(bool value) {
    if ((changeFlags_ & kChangeAttached) && ((stateFlags_ & kStateBlockUpdate) != 0) == value) return;
    SetStateFlag(kStateBlockUpdate, value);
    // Setting the block only stops updates; clearing it repaints the box and refreshes its frame
    // so updates held back while blocked show up.
    if (value) return;
    RequestRepaint();
    RefreshOwnFrame();
}

void oxBox::SetExcluded(bool value) {
    if ((changeFlags_ & kChangeAttached) && ((stateFlags_ & kStateExcluded) != 0) == value) return;
    SetStateFlag(kStateExcluded, value);
    // Exclusion changes what the box covers either way, so its visual bounds, repaint and frame
    // are renewed on both set and clear.
    InvalidateVisualBounds();
    RequestRepaint();
    RefreshOwnFrame();
}

void oxBox::SetDisabled(bool value, bool forced) {
    value = OwnerMappedState(kAtomDisabled, value, forced);
    // When the effective state already matches, the own bit is still written but nothing is
    // propagated or restyled, and the attribute is announced as unchanged.
    if (IsEffectivelyDisabled() == value) {
        SetStateFlag(kStateDisabled, value);
        NotifyAttributeChange(kAtomDisabled, false);
        return;
    }
    SetStateFlag(kStateDisabled, value);
    NotifyAttributeChange(kAtomDisabled, true);
    // Descendants take the ancestor bit before the restyle, so style rules that read `disabled`
    // see the whole subtree in its new state.
    PropagateDisabled(value);
    UpdateStateStyles(kAtomDisabled);
    // Last: the "blur" handlers may change the tree.
    if (value && (stateFlags_ & kStateFocused))
        Blur();
    else if (value)
        DropFocusWithin();
}

// Sets or clears bit 30 on every descendant, walking the subtree without recursion.
void oxBox::PropagateDisabled(bool on) {
    // Every descendant gets the bit whatever its own disabled bit; descendants are neither
    // announced nor restyled here, and each write is logged if that box records.
    for (oxBox* b = GetNextBox(this, false, false); b; b = b->GetNextBox(this, false, false))
        b->SetStateFlag(kStateDisabledByAncestor, on);
}

void oxBox::SetHidden(bool value) {
    // An attached box with an unchanged value only announces; a detached box always runs the full
    // path.
    if ((changeFlags_ & kChangeAttached) && ((stateFlags_ & kStateHidden) != 0) == value) {
        NotifyAttributeChange(kAtomHidden, false);
        return;
    }
    SetStateFlag(kStateHidden, value);
    UpdateFrameBounds(!(changeFlags_ & kChangePainted));
    if (!value)
        InvalidateMeasure();
    else
        InvalidateVisualBounds();
    // Hiding always marks the children; showing clears them only when the box no longer reads as
    // hidden or collapsed, so children under a box still concealed some other way keep their bit.
    if (value || !(IsEffectivelyHidden() || IsCollapsed())) PropagateHiddenToChildren(value);
    RefreshOwnFrame();
    if (value) CloseAnchoredPopup();
    NotifyAttributeChange(kAtomHidden, true);
    UpdateStateStyles(kAtomHidden);
    // Focus is dropped last, after popups close and styles update.
    if (value) DropFocusWithin();
}

void oxBox::SetHiddenByAncestor(bool value) {
    // Unlike SetHidden there is no announcement and no restyle, and an unchanged value returns
    // silently.
    if (((stateFlags_ & kStateHiddenByAncestor) != 0) == value) return;
    SetStateFlag(kStateHiddenByAncestor, value);
    UpdateFrameBounds(!(changeFlags_ & kChangePainted));
    if (!value) InvalidateMeasure();
    if (value) CloseAnchoredPopup();
    // A box hidden or collapsed in its own right already passed the bit to its children, so they
    // are left as they are.
    if (!(stateFlags_ & (kStateHidden | kStateCollapsed))) PropagateHiddenToChildren(value);
    RefreshOwnFrame();
    if (value) DropFocusWithin();
}

// Applies bit 22 down the subtree with an explicit walk: a box that did not change, or that is
// itself hidden or collapsed, keeps its children as they are.
void oxBox::PropagateHiddenToChildren(bool value) {
    oxBox* b = GetFirstChild(false);
    while (b) {
        bool descend = false;
        // Only a child whose bit differs is touched, and only such a child that is not itself
        // hidden or collapsed is descended into. If B is already hidden, it takes the bit but its
        // children are skipped, since they already carry it from B.
        if (((b->stateFlags_ & kStateHiddenByAncestor) != 0) != value) {
            b->SetStateFlag(kStateHiddenByAncestor, value);
            b->UpdateFrameBounds(!(b->changeFlags_ & kChangePainted));
            if (!value) b->InvalidateMeasure();
            if (value) b->CloseAnchoredPopup();
            b->RefreshOwnFrame();
            descend = !(b->stateFlags_ & (kStateHidden | kStateCollapsed));
        }
        // Passing !descend skips the child's subtree when it is not to be walked.
        b = b->GetNextBox(this, !descend, false);
    }
}

void oxBox::SetCollapsed(bool value, bool forced) {
    value = OwnerMappedState(kAtomCollapsed, value, forced);
    if (IsCollapsed() == value) {
        NotifyAttributeChange(kAtomCollapsed, false);
        return;
    }
    // Before the bit is set, collapsing drops focus, handing frame focus on, and clears selection
    // with forced true so owner mapping cannot keep it; expanding builds any pending content
    // first.
    if (value) {
        UpdateFrameBounds(!(changeFlags_ & kChangePainted));
        if (stateFlags_ & kStateFocused) SetFocused(false, false, false);
        if (stateFlags_ & kStateSelected) SetSelected(false, true);
    } else if (stateFlags_ & kStateContentPending) {
        ExpandCollapsedContent();
    }
    SetStateFlag(kStateCollapsed, value);
    if (value || !IsEffectivelyHidden()) PropagateHiddenToChildren(value);
    // Expanding invalidates the whole subtree and asks the parent to lay out again, since the box
    // takes room once more; collapsing asks only for its own layout and repaint, and only in a
    // scene.
    if (!value) {
        InvalidateSubtree(true, true);
        ClearMeasureMarks();
        if (parent_) parent_->RequestLayout();
        UpdateFrameBounds(!(changeFlags_ & kChangePainted));
    } else if (scene_) {
        RequestLayout();
        RequestRepaint();
    }
    RefreshOwnFrame();
    NotifyAttributeChange(kAtomCollapsed, true);
    // Popups close and focus leaves only on collapse, after the announcement and the invalidation
    // up to the popup.
    InvalidateUpToPopup();
    if (value) CloseAnchoredPopup();
    UpdateStateStyles(kAtomCollapsed);
    if (value) DropFocusWithin();
}

void oxBox::SetDeflated(bool value) {
    if (((stateFlags_ & kStateDeflated) != 0) == value) {
        NotifyAttributeChange(kAtomDeflated, false);
        return;
    }
    // Only children flagged kChangeFlowed follow, not forced, so owner mapping can still decide
    // for parts; the children change before the box's own flag and announcement.
    for (int i = 0; i < GetChildCount(); ++i) {
        oxBox* child = GetChildAt(i, false);
        if (child->changeFlags_ & kChangeFlowed) child->SetCollapsed(value, false);
    }
    SetStateFlag(kStateDeflated, value);
    NotifyAttributeChange(kAtomDeflated, true);
}

void oxBox::SetMode(uint32_t group, uint32_t value, oxAtom attribute) {
    // Only bits inside group count; a value with none of them returns silently. Otherwise the
    // whole group is cleared and the new bits set: group 0b0110, value 0b0010 and mode word 0b0100
    // give 0b0010.
    uint32_t bits = value & group;
    if (!bits) return;
    if ((modeFlags_ & bits) == bits) {
        NotifyAttributeChange(attribute, false);
        return;
    }
    modeFlags_ = (modeFlags_ & ~group) | bits;
    NotifyAttributeChange(attribute, true);
}

// Repaints are collected, not done: the box is marked, its ancestors lead the frame's update walk
// down to it, and the scene asks its window for one update per turn of the message loop.
// The request goes on even when the repaint mark is already set: a box that was not painted last
// time (scrolled out, under a collapsed box) keeps its mark, and skipping it would lose the repaint.
void oxBox::RequestRepaint() {
    // Outside a running scene no mark is made at all.
    if (!scene_ || !scene_->IsRunning()) return;
    // A layer paints over its logical parent's area, which repaints with it.
    if ((changeFlags_ & (kChangeLayered | kChangeFramed)) == kChangeLayered) {
        // This recurses up through logical parents as long as each one is also layered and not
        // framed.
        if (oxBox* parent = GetLogicalParent()) parent->RequestRepaint();
    }
    UpdateFrameBounds(false);
}

// The nearest layout root is queued once per pass; the scene's update lays the tree out.
void oxBox::RequestLayout() {
    if (!scene_) return;
    // When no such ancestor is found, nothing is queued.
    if (oxBox* root = FindAncestorWithFlag()) scene_->NotifySceneOfChange(root);
}

void oxBox::RefreshFrame() {
    // Anchors may form a ring: the walk stops at the depth a tree may have.
    static int forwarding = 0;
    // The counter is static, so it is shared by every box and limits the total depth of the
    // forwarding chain; an anchor that is the box itself is skipped.
    if ((changeFlags_ & kChangeHasAnchor) && !IsEffectivelyHidden() && forwarding < kMaxDepth) {
        if (oxBox* anchor = GetAnchor(); anchor && anchor != this) {
            ++forwarding;
            anchor->RefreshFrame();
            --forwarding;
        }
    }
    // A deflated box stops here, after forwarding to its anchor but before its own frame or
    // bounds.
    if (stateFlags_ & kStateDeflated) return;
    // The box's own frame follows it: shown or hidden, then moved onto it.
    if (presence_ & kHasFrame) {
        if (oxBoxFrame* frame = GetFrame()) {
            frame->Refresh(false);
            frame->PositionWindow();
            return;
        }
    }
    // Without a frame, or when GetFrame gives none, the box's bounds are updated instead.
    UpdateFrameBounds(false);
}

void oxBox::CloseAnchoredPopup() {
    if (scene_) scene_->ClosePopupsAnchoredTo(this);
}

void oxBox::Blur() {
    // This clears the scene's focused box, whichever box holds the focus.
    if (scene_) scene_->SetFocusedBox(nullptr);
}

// Keys typed into a box that no longer shows, or that was disabled, would vanish: the focus leaves
// the box, or the box below it that has it.
void oxBox::DropFocusWithin() {
    oxBox* focused = scene_ ? scene_->GetFocusedBox() : nullptr;
    // Only focus on this box or inside its subtree is dropped; focus elsewhere stays.
    if (focused && (focused == this || IsAncestorOf(focused))) Blur();
}

void oxBox::RefreshDependants() {
    // Clears both marks in the presence word and does nothing else.
    SetPresence(kMarkFramedKnown | kMarkFramedDescendant, false);
}
void oxBox::InvalidateMeasure() {
    // The measured-width mark goes first, then the visual bounds are invalidated.
    SetPresence(kMarkMeasuredWidth, false);
    InvalidateVisualBounds();
}
