// The box's side tables (change listeners, anchors, layer lists), change notification and the
// handling of events delivered to the box. Most boxes have none of these, so they live in global
// maps keyed by the box, and the box's presence word says which maps hold an entry for it.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "runtime/hash_map.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_gadget.h"
#include "toolkit/core/box_paint_services.h"
#include "toolkit/core/box_reactions.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/core/dom_event.h"
#include "toolkit/core/timer_queue.h"
#include "toolkit/core/z_order_list.h"
#include "toolkit/style/attribute_value.h"
#include "toolkit/style/box_style.h"
#include "toolkit/style/style_tables.h"

namespace {

// Boxes whose animated fill waits on a timer entry (owned by the timer queue).
std::unordered_map<const oxBox*, oxTimerEntry*>& FillTimers() {
    static std::unordered_map<const oxBox*, oxTimerEntry*> timers;
    return timers;
}

} // namespace

namespace {

using BoxList = std::vector<oxBox*>;

// Each value type V gets its own static hash map, made on first use. Because every side-table
// struct below is a distinct type, Table<Listeners*>, Table<Anchor*> and the others never share
// storage.
template <class V> NUBO::oxPtrHashMap<V>& Table() {
    static NUBO::oxPtrHashMap<V> table;
    return table;
}

// One map per side table; each value type is distinct.
struct Listeners {
    // Each listener appears at most once. The box holds one reference per entry, taken in
    // AddChangeListener and given back in RemoveChangeListener or DropSideTables.
    std::vector<oxChangeListener*> list;
};
struct LayerList {
    oxZOrderList list{nullptr};
};
// The reverse of LayerList: every root whose layer list holds the key box, so the box can leave
// each of them when it stops being layered.
struct LayerRoots {
    BoxList roots;
};
// The reverse of Anchor: boxes whose anchor is the key box, walked when that box drops its side
// tables.
struct Anchored {
    BoxList boxes;
};
struct Anchor {
    oxBox* box = nullptr;
};

template <class V> V* Lookup(const oxBox* box) {
    auto* node = Table<V*>().Find(box);
    return node ? node->value : nullptr;
}

// An existing entry is returned unchanged. Allocation uses nothrow new, so on failure this returns
// null, nothing is inserted, and callers give up.
template <class V> V* GetOrMake(const oxBox* box) {
    if (V* v = Lookup<V>(box)) return v;
    auto* v = new (std::nothrow) V;
    if (v) Table<V*>().Insert(box, v);
    return v;
}

// The empty check skips the lookup in the common case where no box has this kind of entry. A box
// without an entry is left as it is.
template <class V> void Drop(const oxBox* box) {
    auto& table = Table<V*>();
    if (table.IsEmpty()) return;
    if (auto* node = table.Find(box)) {
        delete node->value;
        table.Erase(box);
    }
}

// Erase-remove drops every occurrence of the box and keeps the remaining order.
void RemoveFrom(BoxList& list, const oxBox* box) {
    list.erase(std::remove(list.begin(), list.end(), box), list.end());
}


// Sits in the anonymous namespace so TellListeners can test it; kHasListeners below has the same
// value.
constexpr uint16_t kHasListenersBit = 0x800;

// Tells each listener of an attribute (propertyId -1) or of a style property.
void TellListeners(oxBox* box, oxAtom attribute, int propertyId) {
    // Both the change flag and the presence bit must be set. If either is clear, no listener is
    // told and the map is not searched.
    if (!box->TestChangeFlags(kChangeHasListeners) || !box->HasSideTableEntry(kHasListenersBit)) return;
    Listeners* listeners = Lookup<Listeners>(box);
    if (!listeners) return;
    // A listener may remove itself (or others) while it is told; work from a held copy.
    std::vector<oxChangeListener*> list = listeners->list;
    // Every listener is AddRef'd before any is told, so one that is removed mid-loop (which
    // Releases it) stays alive until the loop ends.
    for (oxChangeListener* l : list)
        l->AddRef();
    for (oxChangeListener* l : list) {
        // A propertyId of -1 from NotifyAttributeChange selects OnAttributeChanged. Any other
        // value, as sent by NotifyStyleChange, selects OnStyleChanged.
        if (propertyId < 0)
            l->OnAttributeChanged(box, attribute);
        else
            l->OnStyleChanged(box, propertyId);
    }
    for (oxChangeListener* l : list)
        l->Release();
}

} // namespace

// Change presence bits of the side tables.
constexpr uint16_t kHasLayerList = 0x100;
constexpr uint16_t kHasListeners = kHasListenersBit;
constexpr uint16_t kHasAnchored = 0x4000;
constexpr uint16_t kHasAnchor = 0x8000;

// The gadget hears first, and only when the value changed. The attribute-set mutation event then
// goes through HandleEvent even when nothing changed. Listeners are told last, only on change.
void oxBox::NotifyAttributeChange(oxAtom attribute, bool changed, bool notify) {
    if (gadget_ && changed) gadget_->OnAttributeChanged(this, attribute, notify);
    oxMutationEvent event(kAtomAttributeSet, this, attribute);
    HandleEvent(&event);
    if (changed) TellListeners(this, attribute, -1);
}

// Style changes reach only the listeners: no event is sent and the gadget is not told.
void oxBox::NotifyStyleChange(int propertyId) {
    TellListeners(this, 0, propertyId);
}

void oxBox::AddChangeListener(oxChangeListener* listener) {
    // A null listener or a failed allocation leaves the box unchanged.
    if (!listener) return;
    Listeners* listeners = GetOrMake<Listeners>(this);
    if (!listeners) return;
    presence_ |= kHasListeners;
    // Adding the same listener again keeps one entry and one reference, though the presence bit is
    // already set by then.
    if (std::find(listeners->list.begin(), listeners->list.end(), listener) != listeners->list.end()) return;
    listeners->list.push_back(listener);
    listener->AddRef();
    changeFlags_ |= kChangeHasListeners;
}

// The presence bit and change flag stay set when the list empties. The entry itself is dropped
// only by DropSideTables.
void oxBox::RemoveChangeListener(oxChangeListener* listener) {
    Listeners* listeners = (presence_ & kHasListeners) ? Lookup<Listeners>(this) : nullptr;
    if (!listeners) return;
    auto it = std::find(listeners->list.begin(), listeners->list.end(), listener);
    if (it == listeners->list.end()) return;
    listeners->list.erase(it);
    listener->Release();
}

int oxBox::GetChangeListenerCount() const {
    Listeners* listeners = (presence_ & kHasListeners) ? Lookup<Listeners>(this) : nullptr;
    return listeners ? int(listeners->list.size()) : 0;
}

// Always returns 0; the outcome is carried in the event's flags. The behavior element dispatches
// first, and the gadget sees the event only if that dispatch did not consume it.
int32_t oxBox::HandleEvent(oxEvent* event) {
    if (!event) return 0;
    bool consumed = false;
    if (oxBehaviorElement* behavior = oxBehaviorElement::For(this, false)) consumed = behavior->Dispatch(this, event);
    if (!consumed && gadget_) {
        // The gadget's handlers may release the box.
        AddRef();
        gadget_->HandleEvent(this, event);
        // A count of 1 means the reference taken above is the only one left. Release then destroys
        // the box, so the method returns without touching members.
        bool gone = refCount_ == 1;
        Release();
        if (gone) return 0;
    }
    // A true stopPropagation attribute clears the propagating flag, even when the event was
    // consumed.
    if (ParseBool(GetAttributeText(kAtomStopPropagation)))
        event->SetFlags(uint16_t(event->GetFlags() & ~kEventPropagating));
    return 0;
}

bool oxBox::HandleAccelerator(const oxKeyEvent* key) {
    if (!key) return false;
    // For key code 13 with no modifier, a wantEnter attribute's bool value is the whole answer.
    // Without that attribute, lookup falls through to the behavior's key groups.
    if (key->keyCode == 13 && !key->shift && !key->ctrl && !key->alt) {
        if (const WCHAR* want = GetAttributeText(kAtomWantEnter)) return ParseBool(want);
    }
    // A gadget's key groups stand in the scene's per-box groups, which the scene's key lookup asks.
    oxBehaviorElement* behavior = oxBehaviorElement::For(this, false);
    return behavior && behavior->FindMatch(kAtomKeyPress, key);
}

void oxBox::OnTimer(oxTimerEntry* entry) {
    (void)entry;
    // The one-shot entry that called is dropped by the queue after this call.
    FillTimers().erase(this);
    oxBoxStyle* style = ResolveStyle();
    // A delay of -1, including the no-style case, ends the animation. Any other value re-arms a
    // one-shot timer. The repaint and dirty flag happen either way.
    const int32_t delay = style ? oxGetBoxPaintServices().StepFillAnimation(scene_, style, true) : -1;
    if (delay != -1) StartFillTimer(delay);
    RequestRepaint();
    changeFlags_ |= kChangeSubtreeDirty;
}

bool oxBox::HasFillTimer() const {
    return FillTimers().count(this) != 0;
}

void oxBox::StartFillTimer(int32_t delay) {
    // A negative delay clamps to 0, so -5 starts a 0 ms timer. If StartOneShot returns null, the
    // map is left as it was.
    if (oxTimerEntry* entry = oxTimerQueue::StartOneShot(DWORD(delay < 0 ? 0 : delay), this))
        FillTimers()[this] = entry;
}

void oxBox::StopFillTimer() {
    auto& timers = FillTimers();
    // The queue is asked to remove entries only for a box recorded in the map.
    if (timers.erase(this) == 0) return;
    if (oxTimerQueue* queue = oxTimerQueue::Instance()) queue->RemoveByTarget(this);
}

oxBox* oxBox::GetAnchor() {
    // The flag marks an anchor attribute not yet resolved. It is cleared before the search, so the
    // id is looked up once even when no box matches. The search needs a scene.
    if (changeFlags_ & kChangeHasAnchor) {
        changeFlags_ &= ~kChangeHasAnchor;
        const WCHAR* id = GetAttributeText(kAtomAnchor);
        oxBox* found = id && scene_ ? scene_->FindBoxById(oxAtoms::Intern(id)) : nullptr;
        if (found) SetAnchor(found);
    }
    Anchor* anchor = (presence_ & kHasAnchor) ? Lookup<Anchor>(this) : nullptr;
    return anchor ? anchor->box : nullptr;
}

// Anchoring to the current anchor or to itself changes nothing. Otherwise the box leaves the old
// anchor's list, then joins the new one or drops its Anchor entry.
void oxBox::SetAnchor(oxBox* box) {
    Anchor* current = (presence_ & kHasAnchor) ? Lookup<Anchor>(this) : nullptr;
    oxBox* old = current ? current->box : nullptr;
    if (old == box || box == this) return;
    changeFlags_ &= ~kChangeHasAnchor;
    oxBox* oldLayerParent = GetLayerRoot();
    if (old) {
        if (Anchored* list = Lookup<Anchored>(old)) RemoveFrom(list->boxes, this);
    }
    if (box) {
        Anchor* anchor = GetOrMake<Anchor>(this);
        if (!anchor) return;
        anchor->box = box;
        presence_ |= kHasAnchor;
        if (Anchored* list = GetOrMake<Anchored>(box)) {
            list->boxes.push_back(this);
            box->presence_ |= kHasAnchored;
        }
    } else {
        Drop<Anchor>(this);
        presence_ &= uint16_t(~kHasAnchor);
    }
    // The layer root is read before and after the change. If it differs and the box is layered,
    // its layer moves from the old root to the new one.
    oxBox* newLayerParent = GetLayerRoot();
    if (newLayerParent != oldLayerParent && (changeFlags_ & kChangeLayered)) {
        if (oldLayerParent) RemoveLayer(oldLayerParent, this);
        if (newLayerParent) AddLayer(newLayerParent, this);
    }
}

// Does nothing when the state already matches. Turning off walks a copy of LayerRoots, because
// RemoveLayer edits that list and may drop it. Turning on needs an attached box with a scene.
void oxBox::SetLayered(bool on) {
    if (((changeFlags_ & kChangeLayered) != 0) == on) return;
    InvalidateVisualBounds();
    SetChangeFlag(kChangeLayered, on);
    if (!on) {
        if (LayerRoots* roots = Lookup<LayerRoots>(this)) {
            BoxList list = roots->roots;
            for (oxBox* root : list)
                RemoveLayer(root, this);
        }
        return;
    }
    if (!(changeFlags_ & kChangeAttached) || !scene_) return;
    if (oxBox* parent = GetLogicalParent()) AddLayer(parent, this);
    // When the stack root is the logical parent, AddLayer's IndexOf check keeps a single entry.
    if (changeFlags_ & kChangeLayerStack) {
        oxBox* root = FindLayerRoot();
        if (root && root != this) AddLayer(root, this);
    }
}

void oxBox::AddLayer(oxBox* root, oxBox* box) {
    // Boxes tagged as scrollbars never become layers.
    if (!root || !box || box->GetTag() == kAtomScrollbar) return;
    LayerList* layers = GetOrMake<LayerList>(root);
    if (!layers) return;
    root->presence_ |= kHasLayerList;
    // Painting and hit order: by zIndex, equal values in the order they came.
    if (layers->list.IndexOf(box) >= 0 || !layers->list.Insert(box)) return;
    root->InvalidateVisualBounds();
    if (LayerRoots* roots = GetOrMake<LayerRoots>(box)) roots->roots.push_back(root);
}

void oxBox::RemoveLayer(oxBox* root, oxBox* box) {
    if (!root || !box) return;
    // Bounds are invalidated even when the box was not listed.
    root->InvalidateVisualBounds();
    if (LayerList* layers = (root->presence_ & kHasLayerList) ? Lookup<LayerList>(root) : nullptr) {
        layers->list.Remove(box);
        // An emptied list loses its entry and presence bit, so the count and index getters fall
        // back to 0 and null.
        if (layers->list.GetCount() == 0) {
            Drop<LayerList>(root);
            root->presence_ &= uint16_t(~kHasLayerList);
        }
    }
    if (LayerRoots* roots = Lookup<LayerRoots>(box)) {
        RemoveFrom(roots->roots, root);
        if (roots->roots.empty()) Drop<LayerRoots>(box);
    }
}

int oxBox::GetLayerCount() const {
    LayerList* layers = (presence_ & kHasLayerList) ? Lookup<LayerList>(this) : nullptr;
    return layers ? layers->list.GetCount() : 0;
}

oxBox* oxBox::GetLayerAt(int index) const {
    LayerList* layers = (presence_ & kHasLayerList) ? Lookup<LayerList>(this) : nullptr;
    return layers ? layers->list.At(index) : nullptr;
}

int oxBox::GetLayerBoundary() const {
    LayerList* layers = (presence_ & kHasLayerList) ? Lookup<LayerList>(this) : nullptr;
    if (!layers) return 0;
    // Without a layer at or above zero every layer belongs to the lower part.
    return layers->list.GetBoundary() < 0 ? layers->list.GetCount() : layers->list.GetBoundary();
}

// The destructor's part: nothing in a side table may point at the box once it is gone.
void oxBox::ReleaseLayerList() {
    if (!(presence_ & kHasLayerList)) return;
    if (LayerList* layers = Lookup<LayerList>(this)) {
        // The boxes are copied first because RemoveLayer edits the list and drops it after the
        // last removal.
        BoxList boxes;
        for (int i = 0; i < layers->list.GetCount(); ++i)
            boxes.push_back(layers->list.At(i));
        for (oxBox* b : boxes)
            RemoveLayer(this, b);
    }
}

// Teardown runs in this order: behavior element, own anchor, boxes anchored here, layer membership
// in other roots, own layer list, listeners.
void oxBox::DropSideTables() {
    oxBehaviorElement::DropFor(this);
    if (presence_ & kHasAnchor) SetAnchor(nullptr);
    if (presence_ & kHasAnchored) {
        if (Anchored* list = Lookup<Anchored>(this)) {
            BoxList boxes = list->boxes;
            for (oxBox* b : boxes)
                b->SetAnchor(nullptr);
        }
        Drop<Anchored>(this);
        presence_ &= uint16_t(~kHasAnchored);
    }
    // Returns at once when the box is not layered.
    SetLayered(false);
    ReleaseLayerList();
    if (presence_ & kHasListeners) {
        if (Listeners* listeners = Lookup<Listeners>(this)) {
            std::vector<oxChangeListener*> list;
            // The list is swapped out and the entry dropped before any Release, so a listener
            // reacting to its release finds no list on this box.
            list.swap(listeners->list);
            Drop<Listeners>(this);
            for (oxChangeListener* l : list)
                l->Release();
        }
        presence_ &= uint16_t(~kHasListeners);
        changeFlags_ &= ~kChangeHasListeners;
    }
}
