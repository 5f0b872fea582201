/*
 * Routes toolkit events through an input scene and then runs the frame-level input behaviours on
 * the same event: pressed and hovered state, hold and repeat timers, moving boxes, drag and drop,
 * popups and tooltips, focus on press and Tab, and key bindings. DispatchEvent first hands the
 * event to the scene and to its target, with bubbling. Then, unless the default was prevented, it
 * runs those steps in a fixed order. oxFrameInput keeps raw pointers to the hovered, pressed,
 * moved and drag boxes, to the open popup chain and to the tracked tooltip popup. ForgetBox and
 * ForgetScene must run when a box or a scene goes away, so that none of these pointers is left
 * dangling. Three TimerRecords share the timer queue: it is acquired on the first arm and released
 * by the destructor.
 */
#include "toolkit/widgets/frame_input.h"

#include <cstdlib>
#include <memory>

#include "platform/crt/wide.h"
#include "platform/win/clock.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/core/timer_queue.h"
#include "toolkit/scene/scene.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/style_tables.h"
#include "toolkit/style/style_value.h"
#include "toolkit/widgets/frame.h"
#include "toolkit/widgets/frame_site.h"
#include "toolkit/widgets/menu_box.h"
#include "toolkit/widgets/popup_box.h"
#include "toolkit/widgets/scene_input_adapter.h"
#include "toolkit/widgets/text_box.h"

namespace {

// A box whose change flag 0x800 is set ends the search for a retargeting ancestor and bounds where
// hover may go while a box holds the capture.
constexpr uint32_t kChangeStopsRetargeting = 0x800;
// These states stop an ancestor from becoming hovered while the hover path is set. The entered box
// itself is always hovered.
constexpr uint32_t kHoverInvisible =
    kStateHidden | kStateCollapsed | kStateHiddenByAncestor | kStateExcluded | kStateOrnament;
// Mouse-press repeats come first after 500 ms and then every 50 ms while the press lasts. A press
// held for 1.2 s therefore fires at 500, 550, … 1200 ms, fifteen times in all.
constexpr uint32_t kPressRepeatFirstMs = 500;
constexpr uint32_t kPressRepeatMs = 50;

oxBox* BoxOf(oxReferenced* target) {
    return dynamic_cast<oxBox*>(target);
}

// A box counts as disabled when it is disabled itself or through an ancestor.
bool Disabled(const oxBox* box) {
    return box->IsEffectivelyDisabled() || (box->GetStateFlags() & kStateDisabledByAncestor);
}

// The nearest box, from `box` up, of a box type.
oxBox* AncestorOfType(oxBox* box, oxAtom type) {
    for (; box; box = box->GetParent())
        if (box->GetBoxType() == type) return box;
    return nullptr;
}

bool Propagating(const oxEvent* event) {
    return (event->GetFlags() & kEventPropagating) != 0;
}

oxPoint CursorPosition() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return {p.x, p.y};
}

} // namespace

// Resolves any scene to the input scene that dispatches for it: an input scene answers for itself,
// and a markup scene answers through the input state it keeps. Other scenes, and null, give null.
oxInputScene* GetInputScene(oxBoxScene* scene) {
    if (!scene) return nullptr;
    if (auto* input = dynamic_cast<oxInputScene*>(scene)) return input;
    // A markup scene cannot know the frames: the frame input's record of it answers for it.
    auto* markup = dynamic_cast<oxScene*>(scene);
    return markup ? dynamic_cast<oxInputScene*>(markup->GetInputState()) : nullptr;
}

// Makes the saved focus the focused box again and then clears the saved slot. The extra reference
// keeps the box alive across both calls, in case clearing the slot drops the last reference.
void GiveBackSavedFocus(oxInputScene* scene) {
    oxBox* saved = scene ? scene->GetSavedFocus() : nullptr;
    if (!saved) return;
    saved->AddRef();
    scene->SetFocusedBox(saved);
    scene->SetSavedFocus(nullptr);
    saved->Release();
}

bool IsSceneRootActive(oxInputScene* scene) {
    oxBox* root = scene ? scene->GetWindowBox() : nullptr;
    return root && (root->GetStateFlags() & kStateActive);
}

oxInputScene* GetInputScene(const oxBox* box) {
    return box ? GetInputScene(box->GetScene()) : nullptr;
}

oxFrameInput::oxFrameInput() = default;

// All three timers are cancelled before the queue is released, so no entry can call back into this
// object.
oxFrameInput::~oxFrameInput() {
    hoverHold_.Cancel();
    pressHold_.Cancel();
    mousePress_.Cancel();
    if (queueAcquired_) oxTimerQueue::ReleaseInstance();
}

// The queue is acquired once, on first need. A failed acquire is tried again on the next arm.
bool oxFrameInput::EnsureTimerQueue() {
    if (!queueAcquired_) queueAcquired_ = oxTimerQueue::Acquire();
    return queueAcquired_;
}

// Timed events.

void oxFrameInput::TimerRecord::Arm(oxFrameInput* owner, oxAtom type, oxBox* target, const oxMouseEvent* from,
                                    uint32_t delayMs, uint32_t repeatMs) {
    // Re-arming always cancels the previous entry first, so each record runs at most one timer. A
    // zero delay, a missing target or no queue leaves the record cancelled, which is why an
    // instant tooltip arms with 1 ms rather than 0.
    Cancel();
    if (delayMs < 1 || !target || !owner->EnsureTimerQueue()) return;
    owner_ = owner;
    type_ = type;
    box = target;
    // The event's fields are copied so the timed event can be rebuilt after the original is gone.
    // Without `from`, the values from the last arm stay.
    if (from) {
        button_ = from->button;
        detail_ = from->detail;
        client_ = from->framePoint;
        screen_ = from->secondPoint;
        shift_ = from->shift, ctrl_ = from->ctrl, alt_ = from->alt;
    }
    first_ = true;
    repeatMs_ = repeatMs;
    entry_ = oxTimerEntry::Create();
    if (!entry_) return;
    // A repeating record first fires after delayMs and is then restarted at repeatMs_ in OnTimer.
    if (repeatMs)
        entry_->StartRepeating(delayMs, this);
    else
        entry_->StartOnce(delayMs, this);
}

void oxFrameInput::TimerRecord::Cancel() {
    // The queue drops a cancelled entry when it next comes due.
    if (entry_) entry_->Cancel();
    entry_ = nullptr;
    box = nullptr;
}

void oxFrameInput::TimerRecord::OnTimer(oxTimerEntry* entry) {
    // Entries that are stale, or that belong to a record cancelled in the meantime, are ignored. A
    // one-shot record is cleared before it dispatches, so a handler may arm it again. A repeating
    // record switches from its first delay to repeatMs_, for example from 500 ms to 50 ms.
    if (entry != entry_ || !box) return;
    oxBox* target = box;
    if (!repeatMs_) {
        entry_ = nullptr; // the queue deletes a one-shot entry once it has fired
        box = nullptr;
    } else if (first_) {
        first_ = false;
        entry->StartRepeating(repeatMs_, this);
    }
    oxInputScene* scene = GetInputScene(target);
    if (!scene) return;
    oxMouseEvent event(type_, target, nullptr, button_, nullptr, detail_, client_, screen_, shift_, ctrl_, alt_);
    // The target is held during dispatch because a handler may drop it.
    target->AddRef();
    scene->DispatchEvent(&event);
    target->Release();
}

// State.

void oxFrameInput::SetHoverPath(oxBox* box, bool on, oxBox* stopAt) {
    // Walks from box up to the root. When turning hover on, every ancestor that contains the
    // cursor and has no kHoverInvisible state becomes hovered, and box itself always does. When
    // turning it off, each box loses hover up to stopAt; stopAt keeps its hover only while the
    // cursor is inside it, and the walk ends there.
    const oxPoint cursor = CursorPosition();
    for (oxBox* b = box; b; b = b->GetParent()) {
        oxInputScene* scene = GetInputScene(b);
        if (on) {
            if (!(b->GetStateFlags() & kHoverInvisible) && scene && scene->ContainsScreenPoint(b, cursor))
                b->SetHovered(true, false);
            else if (b == box)
                b->SetHovered(true, false);
        } else if (b == stopAt) {
            // The common ancestor stays hovered while the cursor is still inside it.
            if (!scene || !scene->ContainsScreenPoint(b, cursor)) b->SetHovered(false, false);
            return;
        } else {
            b->SetHovered(false, false);
        }
    }
}

void oxFrameInput::SetHoveredBox(oxBox* box) {
    if (box == hovered_) return;
    oxBox* old = hovered_;
    if (old) {
        // Climbs from the old box to the first ancestor that contains the new box or is the new
        // box; that ancestor bounds the un-hover walk. For example, moving from a button to its
        // sibling stops at their shared parent. With no new box, the whole old path loses hover.
        oxBox* common = old;
        while (common && box && !common->IsAncestorOf(box) && common != box)
            common = common->GetParent();
        if (!box) common = nullptr;
        SetHoverPath(old, false, common);
    }
    hovered_ = box;
    if (box) SetHoverPath(box, true, nullptr);
    // Any pending hover-hold belongs to the old box, so it is cancelled, and the cursor shape is
    // chosen again for the new hover.
    hoverHold_.Cancel();
    ShowCursor();
}

int32_t oxFrameInput::GetCursor() const {
    // Searches from the hovered box upward, at most kMaxDepth levels, for the first cursor style.
    // A keyword style gives its keyword value, a number gives its integer, null gives 0 and the
    // search goes on, and any other type gives -1. When the style gives 0, the box's own default
    // cursor is tried before moving up.
    int depth = 0;
    for (oxBox* b = hovered_; b && depth < oxBox::kMaxDepth; b = b->GetParent(), ++depth) {
        oxStyleValue v;
        b->GetStyleValue(kStyle_cursor, &v);
        const oxStyleType type = v.GetType();
        const int32_t kind = type == kStyleKeyword                           ? v.GetValue()
                             : type == kStyleNull                            ? 0
                             : type == kStyleNumber || type == kStyleInteger ? v.GetInt()
                                                                             : -1;
        if (kind) return kind;
        if (const int32_t own = b->GetDefaultCursor()) return own;
    }
    return 0;
}

void oxFrameInput::ShowCursor() {
    // A zero or unknown kind shows the arrow, and kKeywordNone hides the cursor. pointerKind_
    // records only positive kinds, so the -1 of an unreadable style and 0 leave it unchanged.
    const int32_t kind = GetCursor();
    const WCHAR* id = IDC_ARROW;
    switch (kind) {
    case kKeywordNone:
        SetCursor(nullptr);
        pointerKind_ = kind;
        return;
    case kKeywordText:
        id = IDC_IBEAM;
        break;
    case kKeywordPointer:
        id = IDC_HAND;
        break;
    case kKeywordCrosshair:
        id = IDC_CROSS;
        break;
    case kKeywordHelp:
        id = IDC_HELP;
        break;
    case kKeywordMove:
        id = IDC_SIZEALL;
        break;
    case kKeywordWait:
    case kKeywordHourglass:
        id = IDC_WAIT;
        break;
    // A "splitterv" handle moves its split up and down (it shares heights), a "splitterh" one
    // sideways.
    case kKeywordEResize:
    case kKeywordWResize:
    case kKeywordSplitterh:
        id = IDC_SIZEWE;
        break;
    case kKeywordNResize:
    case kKeywordSResize:
    case kKeywordSplitterv:
        id = IDC_SIZENS;
        break;
    case kKeywordNeResize:
    case kKeywordSwResize:
        id = IDC_SIZENESW;
        break;
    case kKeywordNwResize:
    case kKeywordSeResize:
        id = IDC_SIZENWSE;
        break;
    default:
        break;
    }
    SetCursor(LoadCursorW(nullptr, id));
    if (kind > 0) pointerKind_ = kind;
}

void oxFrameInput::SetPressedBox(oxBox* box) {
    // Only one box is pressed at a time. Every call, even with the same box, cancels both press
    // timers, so PressAndHover must arm them after this call.
    if (pressed_ && pressed_ != box) pressed_->SetPressed(false, false);
    pressed_ = box;
    if (box) box->SetPressed(true, false);
    mousePress_.Cancel();
    pressHold_.Cancel();
}

void oxFrameInput::ForgetBox(oxBox* box) {
    // Clears every raw pointer to a box that is going away: the state slots, any timer aimed at
    // it, the process-wide frame slots and the popup records. Popups anchored to the box close,
    // since they would otherwise hang from nothing.
    if (!box) return;
    oxBox** slots[] = {&hovered_, &previousHovered_, &pressed_, &rightPressed_, &dragSource_, &dragOver_, &moved_};
    for (oxBox** slot : slots)
        if (*slot == box) *slot = nullptr;
    for (TimerRecord* t : {&hoverHold_, &pressHold_, &mousePress_})
        if (t->box == box) t->Cancel();
    ForgetFrameGlobals(box);
    if (popupChain_) popupChain_->ForgetBox(box);
    if (trackedPopup_ == box) trackedPopup_ = nullptr;
    if (popupChain_ == box) popupChain_ = nullptr;
    // A chain whose opener goes away closes.
    if (popupChain_ && popupChain_->GetOutermostPopup()->GetAnchor() == box) {
        popupChain_->GetOutermostPopup()->SetOpened(false, false);
        popupChain_ = nullptr;
    }
    if (trackedPopup_ && trackedPopup_->GetAnchor() == box) CloseTrackedPopup();
}

void oxFrameInput::ForgetScene(oxBoxScene* scene) {
    // The scene-wide form of ForgetBox, matching each box by its scene. It neither touches the
    // frame globals nor closes any popup.
    if (!scene) return;
    oxBox** slots[] = {&hovered_, &previousHovered_, &pressed_, &rightPressed_, &dragSource_, &dragOver_, &moved_};
    for (oxBox** slot : slots)
        if (*slot && (*slot)->GetScene() == scene) *slot = nullptr;
    for (TimerRecord* t : {&hoverHold_, &pressHold_, &mousePress_})
        if (t->box && t->box->GetScene() == scene) t->Cancel();
    if (popupChain_ && popupChain_->GetScene() == scene) popupChain_ = nullptr;
    if (trackedPopup_ && trackedPopup_->GetScene() == scene) trackedPopup_ = nullptr;
}

void oxFrameInput::CloseTrackedPopup() {
    // Closing also clears the tooltip's anchor rectangle, so later mouse moves are no longer
    // tested against it.
    oxPopupBox* popup = trackedPopup_;
    if (!popup) return;
    popup->SetOpened(false, false);
    trackedPopup_ = nullptr;
    tooltipAnchor_.Clear();
}

void oxFrameInput::ClosePopupsAnchoredTo(oxBox* box) {
    if (!box) return;
    if (trackedPopup_ && trackedPopup_->GetAnchor() == box) CloseTrackedPopup();
    // Differs: a chain whose outermost popup hangs from the box closes too, as when its opener goes
    // away; kept open, it would float over nothing.
    if (popupChain_ && popupChain_->GetOutermostPopup()->GetAnchor() == box) ClosePopups(true);
}

void oxFrameInput::ClosePopups(bool keepTracked) {
    // keepTracked leaves the tooltip open. Only the outermost popup of the chain is closed
    // directly.
    if (!keepTracked) CloseTrackedPopup();
    if (!popupChain_) return;
    oxPopupBox* outermost = popupChain_->GetOutermostPopup();
    outermost->SetOpened(false, false);
    popupChain_ = nullptr;
}

void oxFrameInput::ForgetFrameGlobals(oxBox* box) {
    if (oxFrame::capturedBox == box) oxFrame::capturedBox = nullptr;
    if (oxFrame::lastLeftDownBox == box) oxFrame::lastLeftDownBox = nullptr;
    if (oxFrame::keyDownOwner == box) oxFrame::keyDownOwner = nullptr;
}

oxBox* oxFrameInput::GetKeyPopup(oxInputScene* scene) {
    // The popup that takes keys in this scene: the tooltip when one is tracked, otherwise the most
    // recently opened popup of the chain. A popup whose kAtomShowNoActivate text is "ignoreinput",
    // in any case, takes none.
    oxPopupBox* popup = trackedPopup_ ? trackedPopup_ : popupChain_;
    if (!popup || GetInputScene(popup) != scene) return nullptr;
    const WCHAR* show = popup->GetAttributeText(kAtomShowNoActivate);
    return show && _wcsicmp(show, u"ignoreinput") == 0 ? nullptr : popup;
}

oxBox* oxFrameInput::GetKeyTarget(oxInputScene* scene) {
    // Keys go to a popup that takes keys first, then to the focused box, then to the window box.
    if (!scene) return nullptr;
    if (oxBox* popup = GetKeyPopup(scene)) return popup;
    if (oxBox* focused = scene->GetFocusedBox()) return focused;
    return scene->GetWindowBox();
}

int32_t oxFrameInput::BeginDragSource(int32_t dropEffect, oxBox* box) {
    // Records the drop effect and the source, and clears the source's hover and press look.
    // Clearing pressed_ also means the mouse-up after the drag raises no click.
    dropEffect_ = dropEffect;
    dragSource_ = box;
    if (box) {
        box->SetHovered(false, false);
        box->SetPressed(false, false);
        box->SetDragged(true, false);
        if (dragSource_ == box) box->SetDragged(false, false);
    }
    pressed_ = nullptr;
    return 0;
}

// Dispatch.

void oxFrameInput::Raise(oxAtom type, oxBox* target, oxBox* related, int32_t detail, const oxMouseEvent& from) {
    // Builds a mouse event from `from` with a new type, target, related box and detail. It is
    // dispatched only while the target still belongs to a scene.
    oxInputScene* scene = GetInputScene(target);
    if (!scene) return;
    std::unique_ptr<oxMouseEvent> event(oxMouseEvent::InitFrom(type, target, related, from.capture, from));
    if (!event) return;
    event->detail = detail;
    scene->DispatchEvent(event.get());
}

void oxFrameInput::Deliver(oxEvent* event, oxInputScene* scene, oxBox* target) {
    // The target handles the event first. For bubbling events each ancestor then handles it in
    // turn, until one stops propagation. A target outside this scene, or no target, sends the
    // event to the scene's window box alone. The current box is cleared afterwards.
    auto* dom = dynamic_cast<oxDOMEvent*>(event);
    // A box is in this scene when the scene is its own.
    if (target && GetInputScene(target) == scene) {
        target->AddRef();
        if (dom) dom->SetCurrent(target);
        target->HandleEvent(event);
        if (event->GetFlags() & kEventBubbles)
            for (oxBox* b = target->GetParent(); b && Propagating(event); b = b->GetParent()) {
                if (dom) dom->SetCurrent(b);
                b->HandleEvent(event);
            }
        if (dom) dom->SetCurrent(nullptr);
        target->Release();
    } else if (oxBox* window = scene->GetWindowBox(); window && window != target) {
        if (dom) dom->SetCurrent(window);
        window->HandleEvent(event);
        if (dom) dom->SetCurrent(nullptr);
    }
}

void oxFrameInput::DispatchSceneEvent(oxEvent* event, oxScene* scene) {
    DispatchEvent(event, oxSceneInputAdapter::For(scene, this));
}

void oxFrameInput::DispatchEvent(oxEvent* event, oxInputScene* scene) {
    if (!event || !scene) return;
    event->AddFlags(kEventPropagating);
    // Order of delivery: the scene sees bubbling and to-scene events first and may stop them; then
    // the boxes get the event; then to-scene events go on to the enclosing scene, with the same
    // target.
    oxBox* target = BoxOf(event->GetTarget());
    // A mouse event would move to a "blockEvents" ancestor only for a target whose event-forwarding
    // word asks for it, and no box ever sets that word: events stay with their target and reach
    // such an ancestor by bubbling.
    if (event->GetFlags() & (kEventBubbles | kEventToScene)) scene->HandleSceneEvent(event);
    if (Propagating(event)) Deliver(event, scene, target);
    if ((event->GetFlags() & kEventToScene) && Propagating(event))
        if (oxInputScene* outer = scene->GetEnclosingScene()) {
            outer->HandleSceneEvent(event);
            if (Propagating(event)) Deliver(event, outer, target);
        }
    // The built-in steps run only for an event whose default is not prevented and whose target is
    // in this scene. Each step checks the event type itself. The target is held because the steps
    // may dispatch further events.
    if ((event->GetFlags() & kEventDefaultPrevented) || !target || GetInputScene(target) != scene) return;
    target->AddRef();
    PressAndHover(event, scene, target);
    MoveBoxes(event, scene);
    DragAndDrop(event, scene);
    Popups(event, scene, target);
    Tooltips(event, scene, target);
    FocusAndTab(event, scene, target);
    KeyBindings(event, scene);
    target->Release();
}

// Press and hover.

void oxFrameInput::PressAndHover(oxEvent* event, oxInputScene* scene, oxBox* target) {
    auto* mouse = dynamic_cast<oxMouseEvent*>(event);
    if (!mouse) return;
    const oxAtom type = event->GetType();
    if (type == kAtomMouseDown) {
        pressScreen_ = mouse->secondPoint;
        pressClient_ = mouse->framePoint;
        // Button 1 presses the box and arms two timers: the repeating mousePress and the one-shot
        // pressHold. The hold delay is parsed from the box's kAtomPressHoldDelay text, so "800"
        // gives 800 ms; without that text the system double-click time is used.
        if (mouse->button == 1) {
            pressTime_ = GetTickCount();
            SetPressedBox(target);
            mousePress_.Arm(this, kAtomMousePress, target, mouse, kPressRepeatFirstMs, kPressRepeatMs);
            const WCHAR* delay = target->GetAttributeText(kAtomPressHoldDelay);
            pressHold_.Arm(this, kAtomPressHold, target, mouse,
                           delay ? uint32_t(ParseInt(delay)) : GetDoubleClickTime(), 0);
        } else if (mouse->button == 2) {
            rightPressed_ = target;
        }
    } else if (type == kAtomMouseUp) {
        // A click is raised only when the button comes up over the box that was pressed, while
        // mouseReleased always goes to the pressed box. The reference keeps that box alive across
        // both handlers.
        if (mouse->button == 1 && pressed_) {
            oxBox* was = pressed_;
            was->AddRef();
            SetPressedBox(nullptr);
            pressTime_ = 0;
            moved_ = nullptr;
            if (target == was) {
                clickTime_ = GetTickCount();
                Raise(kAtomClick, was, nullptr, 1, *mouse);
            }
            Raise(kAtomMouseReleased, was, nullptr, 0, *mouse);
            was->Release();
        } else if (mouse->button == 2 && rightPressed_) {
            oxBox* was = rightPressed_;
            rightPressed_ = nullptr;
            Raise(kAtomMouseReleased, was, nullptr, 0, *mouse);
        }
    } else if (type == kAtomMouseMove) {
        // Mouse moves over a disabled window change no state. With a button held, the pressed box
        // gets a mouseDrag first. Hover then stays frozen while something is dragged over the
        // window or a drag carries data.
        if (scene->IsWindowDisabled()) return;
        if (pressed_) Raise(kAtomMouseDrag, pressed_, nullptr, 0, *mouse);
        if (dragOver_ || dragPayload_) return;
        oxBox* under = target;
        if (oxBox* captured = oxFrame::capturedBox; captured && under) {
            // While a box holds the capture, hover stays on it or its ancestors below the bound.
            bool allowed = false;
            for (oxBox* b = captured; b; b = b->GetParent()) {
                if (b == under) {
                    allowed = true;
                    break;
                }
                // A box with kChangeStopsRetargeting ends the climb, so hover cannot reach above
                // it.
                if (b->TestChangeFlags(kChangeStopsRetargeting)) break;
            }
            if (!allowed) return;
        }
        if (under == hovered_) return;
        oxBox* old = hovered_;
        if (old) old->AddRef();
        if (under) under->AddRef();
        // Order: mouseOut goes to the old box, the hover moves, then the new box gets mouseOver
        // and a fresh hover-hold. Both boxes are held while the handlers run. The hovered_ ==
        // under test skips mouseOver if mouseOut's handler already moved the hover elsewhere.
        if (old) {
            previousHovered_ = old;
            Raise(kAtomMouseOut, old, under, 0, *mouse);
        }
        SetHoveredBox(under);
        if (under && hovered_ == under) {
            const bool instant = under->GetAttributeText(kAtomInstantTooltip) != nullptr;
            // A box with kAtomInstantTooltip fires its hover-hold after 1 ms; other boxes wait the
            // system double-click time.
            hoverHold_.Arm(this, kAtomHoverHold, under, mouse, instant ? 1 : GetDoubleClickTime(), 0);
            Raise(kAtomMouseOver, under, old, 0, *mouse);
        }
        if (under) under->Release();
        if (old) old->Release();
    }
}

// Moving boxes (drag mode 16).

void oxFrameInput::MoveBoxes(oxEvent* event, oxInputScene* scene) {
    // Moves the pressed box, or the box its kAtomMove id names, when its drag mode is
    // kModeDragMove and its focus mode is not normal. The new edges are computed from the edges
    // the box had when the move began.
    auto* mouse = dynamic_cast<oxMouseEvent*>(event);
    if (!mouse) return;
    const oxAtom type = event->GetType();
    if (type == kAtomMouseUp) {
        moved_ = nullptr;
        movePending_ = false;
        return;
    }
    if (type != kAtomMouseMove || !pressed_) return;
    const int32_t dx0 = mouse->secondPoint.x - pressScreen_.x, dy = mouse->secondPoint.y - pressScreen_.y;
    if (!moved_) {
        if (pressed_->GetDragMode() != kModeDragMove || pressed_->GetFocusMode() == kModeFocusNormal) return;
        oxBox* box = pressed_;
        if (const WCHAR* id = pressed_->GetAttributeText(kAtomMove); id && *id) {
            oxInputScene* own = GetInputScene(pressed_);
            if (oxBox* named = own ? own->FindBoxById(oxAtoms::Find(id)) : nullptr) box = named;
        }
        oxInputScene* boxScene = GetInputScene(box);
        if (!boxScene) return;
        moved_ = box;
        movedStart_ = boxScene->GetBoxEdges(box);
        boxScene->GetMoveModes(box, &verticalMode_, &horizontalMode_);
        // Moving starts with the next move, or now when the pointer already went a unit.
        movePending_ = dx0 == 0 && dy == 0;
        if (movePending_) return;
    } else if (movePending_) {
        movePending_ = false;
    }
    oxInputScene* boxScene = GetInputScene(moved_);
    if (!boxScene) return;
    // Horizontal movement is mirrored in right-to-left scenes.
    const int32_t dx = scene->IsRightToLeft() ? -dx0 : dx0;
    oxBoxEdges e = movedStart_;
    // The modes pick which edges move. A vertical mode of 1 moves the top, 3 the bottom and 5
    // both; a horizontal mode of 4 moves the left, 2 the right and 5 both. `which` marks the
    // changed edges: 1 top, 2 left, 4 right, 8 bottom. For example, pressing at (100,100) and
    // moving to (110,95) with both modes at 5 gives top −5, bottom +5, left +10, right −10, and
    // which = 15.
    uint32_t which = 0;
    if (verticalMode_ == 1 || verticalMode_ == 5) e.top = movedStart_.top + dy, which |= 1;
    if (verticalMode_ == 3 || verticalMode_ == 5) e.bottom = movedStart_.bottom - dy, which |= 8;
    if (horizontalMode_ == 4 || horizontalMode_ == 5) e.left = movedStart_.left + dx, which |= 2;
    if (horizontalMode_ == 2 || horizontalMode_ == 5) e.right = movedStart_.right - dx, which |= 4;
    boxScene->SetBoxEdges(moved_, e, which);
}

// Drag and drop (drag mode 8).

void oxFrameInput::DragAndDrop(oxEvent* event, oxInputScene* scene) {
    auto* mouse = dynamic_cast<oxMouseEvent*>(event);
    // A data drag starts once a pressed kModeDragData box has moved more than one pixel from the
    // press on either axis: a move of (1,1) does not start one, a move of (2,0) does. The
    // dragging_ flag keeps moves during the drag from starting another.
    if (!mouse || event->GetType() != kAtomMouseMove || !pressed_ || dragging_) return;
    if (pressed_->GetDragMode() != kModeDragData) return;
    const int32_t dx = mouse->secondPoint.x - pressScreen_.x, dy = mouse->secondPoint.y - pressScreen_.y;
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return;
    oxBox* source = pressed_;
    source->AddRef();
    dragSource_ = source;
    dragging_ = true;
    oxDragEvent start(kAtomDragStart, source, nullptr, source, mouse->framePoint, mouse->secondPoint, mouse->shift,
                      mouse->ctrl, mouse->alt, 0, 0, 0, false);
    // dragStart goes through the scene before BeginDrag runs. BeginDrag's result decides whether
    // the source is recorded, and dragStop and EndDrag follow in either case.
    scene->DispatchEvent(&start);
    if (scene->BeginDrag(&start)) BeginDragSource(start.operation, source);
    oxDragEvent stop(kAtomDragStop, source, nullptr, source, mouse->framePoint, mouse->secondPoint, mouse->shift,
                     mouse->ctrl, mouse->alt, 0, 0, 0, false);
    scene->DispatchEvent(&stop);
    scene->EndDrag();
    dragSource_ = nullptr;
    dragging_ = false;
    source->Release();
}

// Popups. A left press on a box whose "popup" attribute names a popup shows it, a context menu the
// popup its "context" attribute names; a press outside every popup closes them all.

namespace {

// Searches from the box itself upward.
oxPopupBox* NearestPopupOf(oxBox* box) {
    for (oxBox* b = box; b; b = b->GetParent())
        if (auto* popup = dynamic_cast<oxPopupBox*>(b)) return popup;
    return nullptr;
}

// The popup that the attribute names, searched from the target up. The
// popup holding the target is never the one named.
oxPopupBox* FindNamedPopup(oxBox* target, oxAtom attribute, oxBox** anchor) {
    for (oxBox* b = target; b; b = b->GetParent()) {
        const WCHAR* name = b->GetAttributeText(attribute);
        if (!name || !*name) continue;
        oxPopupBox* popup = oxPopupBox::NamedBy(b, attribute);
        // A named popup that cannot be found, or that already holds the target, ends the search
        // with null instead of trying higher ancestors.
        if (!popup || popup == NearestPopupOf(target)) return nullptr;
        *anchor = b;
        return popup;
    }
    return nullptr;
}

} // namespace

void oxFrameInput::Popups(oxEvent* event, oxInputScene* scene, oxBox* target) {
    (void)scene;
    const oxAtom type = event->GetType();
    if (type == kAtomContextMenu) {
        auto* context = dynamic_cast<oxContextMenuEvent*>(event);
        oxBox* anchor = nullptr;
        if (oxPopupBox* named = FindNamedPopup(target, kAtomContext, &anchor))
            ShowPopup(named, anchor, target, context && context->byKeyboard ? kShowByKeyboard : kShowByPointer);
        return;
    }
    if (type != kAtomMouseDown && type != kAtomDoubleClick) return;
    // A press on a disabled box, or on the tooltip, opens and closes nothing.
    if (Disabled(target) || target == trackedPopup_) return;
    auto* mouse = dynamic_cast<oxMouseEvent*>(event);
    oxBox* anchor = nullptr;
    oxPopupBox* named = mouse && mouse->button == 1 ? FindNamedPopup(target, kAtomPopup, &anchor) : nullptr;
    if (named) {
        ShowPopup(named, anchor, target, kShowByClick);
        return;
    }
    // Any other press outside every popup closes both the chain and the tooltip.
    if (IsPopupOpen() && !NearestPopupOf(target)) ClosePopups(false);
}

void oxFrameInput::ShowPopup(oxPopupBox* popup, oxBox* anchor, oxBox* target, ShowKind kind) {
    // Showing does nothing when the popup is already open as a child popup anchored to a menu.
    if (popup->IsOpened() && popup->GetParentPopup() && popup->GetAnchor() &&
        popup->GetAnchor()->GetBoxType() == kAtomMenu)
        return;
    popup->AddRef();
    bool open = true;
    // With a chain open, a show from inside an open popup acts by kind. A context menu joins the
    // chain below that popup, a keyboard show is ignored, and a click replaces the popup's child.
    // A second show of the outermost popup closes the chain. Any other popup first closes the
    // chain, with keepMenu_ set during the close when the new popup activates.
    if (popupChain_) {
        oxPopupBox* around = NearestPopupOf(target);
        if (around && around->IsOpened()) {
            CloseTrackedPopup();
            CloseNestedPopup();
            if (kind == kShowByPointer) {
                // A context menu inside a popup hangs below it and joins its chain.
                around->LinkContextChild(popup);
                popup->SetAnchor(anchor);
                if (popup->SetOpened(true, false))
                    popupChain_ = popup;
                else if (around->GetContextChild() == popup)
                    around->LinkContextChild(nullptr);
                popup->Release();
                return;
            }
            if (kind == kShowByKeyboard) {
                popup->Release();
                return;
            }
            if (oxPopupBox* child = around->GetChildPopup()) child->SetOpened(false, false);
            popup->SetAnchor(anchor);
            if (popup->SetOpened(true, false)) popupChain_ = popup;
            open = false;
        } else if (popup == popupChain_->GetOutermostPopup()) {
            // A second click on a popup's opener closes it.
            ClosePopups(false);
            open = false;
            if (kind != kShowByClick) {
                popup->Release();
                return;
            }
        } else {
            keepMenu_ = !oxPopupBox::IsShowNoActivate(popup);
            ClosePopups(false);
            keepMenu_ = false;
        }
    } else {
        CloseTrackedPopup();
    }
    if (open) {
        popup->SetAnchor(anchor);
        // A keyboard show passes true to SetOpened, and only a successful open makes the popup the
        // chain. Only a click goes on to update a menu bar.
        if (popup->SetOpened(true, kind == kShowByKeyboard)) popupChain_ = popup;
        if (kind != kShowByClick) {
            popup->Release();
            return;
        }
    }
    // A menu of a menu bar becomes the bar's current item.
    if (target->GetBoxType() == kAtomMenu && target->GetParent())
        if (auto* bar = static_cast<oxMenuBox*>(target)->GetMenuBar(); bar && target->GetParent() == bar)
            bar->SetCurrentItem(target->GetIndex());
    popup->Release();
}

// Tooltips.

namespace {

// The box's place on the screen, as its frame shows it.
oxRect ScreenRectOfBox(oxBox* box) {
    // The rectangle is empty when the box has no frame site. Otherwise the box's rectangle is
    // moved to its frame position and, when the frame has a window, mapped to screen coordinates.
    oxFrameSite* site = GetFrameSite(box);
    if (!site) return {};
    oxRect r = site->GetBoxRect(box);
    const oxPoint at = site->GetFramePosition(box);
    r.x = at.x, r.y = at.y;
    if (oxFrame* frame = site->GetWindowBoxFrame(); frame && frame->GetWindow())
        r = ClientRectToScreen(frame->GetWindow(), r);
    return r;
}

} // namespace

const WCHAR* oxFrameInput::CutOffText(oxBox* box) {
    // kAtomAutoTooltip names a text box by id, and empty text or an id that is not found means the
    // box itself; "none" turns the feature off. The text box's value is returned only while its
    // text overflows.
    const WCHAR* name = box ? box->GetAttributeText(kAtomAutoTooltip) : nullptr;
    if (!name || _wcsicmp(name, u"none") == 0) return nullptr;
    oxBoxScene* scene = box->GetScene();
    oxBox* named = *name && scene ? scene->FindBoxById(oxAtoms::Intern(name)) : nullptr;
    if (!named) named = box;
    auto* text = dynamic_cast<oxTextBox*>(named);
    if (!text || !text->IsTextOverflowed()) return nullptr;
    return text->GetAttribute(kAtomValue);
}

void oxFrameInput::Tooltips(oxEvent* event, oxInputScene* scene, oxBox* target) {
    const oxAtom type = event->GetType();
    auto* mouse = dynamic_cast<oxMouseEvent*>(event);
    if (type == kAtomHoverHold) {
        // Hovering over the tooltip itself shows no new tooltip.
        if (trackedPopup_ && (target == trackedPopup_ || trackedPopup_->IsAncestorOf(target))) return;
        if (popupChain_) {
            // Over an open chain only the boxes inside it show their tooltips.
            oxPopupBox* around = NearestPopupOf(target);
            bool inside = false;
            for (oxPopupBox* p = popupChain_; p && !inside; p = p->GetParentPopup())
                inside = p == around;
            if (!inside) return;
        }
        ShowTooltip(scene, target);
    } else if ((type == kAtomMouseMove || type == kAtomMouseOut) && trackedPopup_ && mouse) {
        // The tooltip closes on a move with no target, or when the pointer leaves the anchor
        // rectangle.
        if ((type == kAtomMouseMove && !event->GetTarget()) || !tooltipAnchor_.Contains(mouse->secondPoint))
            CloseTrackedPopup();
    } else if ((type == kAtomMouseDown || type == kAtomDoubleClick) && trackedPopup_ && mouse &&
               (target == trackedPopup_ || trackedPopup_->IsAncestorOf(target))) {
        // A tap on the tooltip goes to what lies under it.
        oxBox* anchor = trackedPopup_->GetAnchor();
        CloseTrackedPopup();
        oxFrameSite* site = anchor ? GetFrameSite(anchor) : nullptr;
        oxFrame* frame = site ? site->GetWindowBoxFrame() : nullptr;
        if (!frame || !frame->GetWindow()) return;
        // The press is posted again to the anchor's window, in client coordinates packed as 16-bit
        // x and y, so the window receives it once the tooltip has closed.
        POINT p{mouse->secondPoint.x, mouse->secondPoint.y};
        ScreenToClient(frame->GetWindow(), &p);
        const UINT message = mouse->button == 2 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        PostMessageW(frame->GetWindow(), message, mouse->button == 2 ? MK_RBUTTON : MK_LBUTTON,
                     LPARAM(uint32_t(uint16_t(p.x)) | uint32_t(uint16_t(p.y)) << 16));
    }
}

void oxFrameInput::ShowTooltip(oxInputScene* scene, oxBox* box) {
    oxPopupBox* tip = nullptr;
    // A kAtomCustomTooltip id names a popup to show. Otherwise the text comes from
    // kAtomInstantTooltip, then kAtomTooltip, then the cut-off text, and is placed in the scene's
    // shared tooltip popup, aligned "after_point" unless kAtomTooltipAlign gives another
    // alignment.
    if (const WCHAR* custom = box->GetAttributeText(kAtomCustomTooltip); custom && *custom) {
        tip = dynamic_cast<oxPopupBox*>(scene->FindBoxById(oxAtoms::Intern(custom)));
        CloseTrackedPopup();
    } else {
        const WCHAR* text = box->GetAttributeText(kAtomInstantTooltip);
        if (!text) text = box->GetAttributeText(kAtomTooltip);
        if (!text) text = CutOffText(box);
        if (!text || !*text) return;
        tip = dynamic_cast<oxPopupBox*>(scene->GetTooltipPopup());
        if (!tip) return;
        const WCHAR* align = box->GetAttributeText(kAtomTooltipAlign);
        tip->SetAttribute(kAtomPopupAlign, align ? align : u"after_point", true, false);
        tip->SetAttribute(kAtomTooltipText, text, true, false);
    }
    // A tooltip that contains the box it would describe is not shown. An open tip is closed and
    // reopened so that it follows the new anchor, and only a successful open records it and its
    // anchor rectangle.
    if (!tip || tip == box || tip->IsAncestorOf(box)) return;
    tip->AddRef();
    if (tip->IsOpened()) tip->SetOpened(false, false);
    tip->SetIndependent(true);
    tip->SetPopAnchor(false);
    tip->SetAnchor(box);
    if (tip->SetOpened(true, false)) {
        trackedPopup_ = tip;
        tooltipAnchor_ = ScreenRectOfBox(box);
    }
    tip->Release();
}

void oxFrameInput::CloseNestedPopup() {
    if (!popupChain_) return;
    int guard = 0;
    // Closes the first context popup found walking down from the chain's outermost popup. The walk
    // stops after 64 popups.
    for (oxPopupBox* p = popupChain_->GetOutermostPopup(); p && guard < 64; p = p->GetChildPopup(), ++guard) {
        if (oxPopupBox* context = p->GetContextChild()) {
            context->SetOpened(false, false);
            return;
        }
    }
}

void oxFrameInput::OnFocusMoved(oxBox* old, bool newInMenuBar) {
    menuBarEngaged_ = newInMenuBar;
    // When the focus leaves a menu for a box outside the menu bar, the bar drops its current item.
    if (newInMenuBar || !old) return;
    if (auto* menu = dynamic_cast<oxMenuBox*>(old))
        if (oxMenuBarBox* bar = menu->GetMenuBar()) bar->SetCurrentItem(-1);
}

// Focus and Tab.

void oxFrameInput::FocusAndTab(oxEvent* event, oxInputScene* scene, oxBox* target) {
    const oxAtom type = event->GetType();
    if (type == kAtomMouseDown) {
        // A box that defers its focus passes it up to the nearest box that takes it, unless a box
        // on the way stops the search.
        oxBox* box = target;
        while (box && box->GetFocusMode() == kModeFocusDefer && !ParseBool(box->GetAttributeText(kAtomStopPropagation)))
            box = box->GetParent();
        if (!box) return;
        const uint32_t mode = box->GetFocusMode();
        // Focus mode 0 clears the focus, and normal mode focuses the box when it is enabled. Any
        // other mode only records whether the press landed in a menu bar.
        if (mode == 0) {
            scene->SetFocusedBox(nullptr);
        } else if (mode == kModeFocusNormal && !Disabled(box)) {
            // A menu takes the focus only while its popup is open.
            auto* menu = dynamic_cast<oxMenuBox*>(box);
            oxPopupBox* popup = menu ? menu->GetPopup() : nullptr;
            if (!menu || (popup && popup->IsOpened())) scene->SetFocusedBox(box);
        } else {
            menuBarEngaged_ = AncestorOfType(target, kAtomMenuBar) != nullptr;
        }
        return;
    }
    auto* key = dynamic_cast<oxKeyEvent*>(event);
    // Only a Tab press without Ctrl, whose propagation has not been stopped, moves the focus;
    // Shift moves it backward.
    if (type != kAtomKeyPress || !key || key->keyCode != 9 || key->ctrl || !Propagating(event)) return;
    // Over an open chain, Tab moves the focus only when the chain takes no input.
    if (popupChain_) {
        const WCHAR* show = popupChain_->GetAttributeText(kAtomShowNoActivate);
        if (!show || _wcsicmp(show, u"ignoreInput") != 0) return;
    }
    if (key->shift)
        scene->RewindFocus();
    else
        scene->AdvanceFocus();
}

// Key bindings.

void oxFrameInput::KeyBindings(oxEvent* event, oxInputScene* scene) {
    auto* key = dynamic_cast<oxKeyEvent*>(event);
    if (event->GetType() != kAtomKeyPress || !key) return;
    // A bound, enabled command gets its own command event. If the command stops that event, the
    // key press stops too. Unless the command prevents the default, the command event is also
    // dispatched through the scene.
    oxKeyCommand* command = scene->FindKeyBinding(key);
    if (!command || command->IsDisabled()) return;
    oxCommandEvent fired(kAtomCommand, event->GetTarget(), nullptr, command->GetCommandElement(), 0, nullptr,
                         key->shift, key->ctrl, key->alt);
    fired.AddFlags(kEventPropagating);
    command->Execute(&fired);
    if (!Propagating(&fired)) event->SetFlags(uint16_t(event->GetFlags() & ~kEventPropagating));
    if (!(fired.GetFlags() & kEventDefaultPrevented)) scene->DispatchEvent(&fired);
}
