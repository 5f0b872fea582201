/*
 * Turns a tree of repeaters into one list of visible rows for a list box and its selection model.
 * The tree is itself the root repeater. Number walks it depth-first, giving each open repeater its
 * firstRow_ (the flat row just before its first row) and span_ (its visible rows), and records the
 * open repeaters in flat_ in that order, so flat_ stays sorted by firstRow_. LocateRow and
 * FlatRowOf convert between flat rows and (repeater, index) pairs from those two fields, so any
 * change to collapsing, children or rows needs a Renumber before they are asked. Collapse and
 * Expand renumber and then tell the selection model which flat rows went or came.
 */
#include "toolkit/binding/row_tree.h"

#include <algorithm>

#include "toolkit/binding/binding_element.h"
#include "toolkit/binding/data_selection_model.h"
#include "toolkit/binding/row_template.h"
#include "toolkit/core/box.h"

oxRowTree::oxRowTree(oxBindingElement* binding) : oxRepeater(this, nullptr, -1, -1) {
    binding_ = binding;
    // The root is the first entry of flat_, as Reset and Number also arrange it.
    flat_.push_back(this);
}

oxRowTree::~oxRowTree() {
    // The container stops asking this tree for rows before the children that make them are
    // destroyed.
    if (container_) oxSetRowSource(container_, nullptr);
    DestroyChildren();
    if (selection_) {
        // The tree is forgotten while the model is still certainly alive; the Release that follows
        // may free it.
        selection_->ForgetTree();
        selection_->Release();
    }
    // The base destructor lets go of the source; the row boxes stay with their container.
}

void oxRowTree::SetSource(oxBindingSource* source) {
    DestroyChildren();
    SetSourceObject(source);
    // Leaves flat_ holding only the root and clears the selection; positions are computed again by
    // the next Populate.
    Reset(false);
}

void oxRowTree::Detach() {
    RemoveRowBoxes();
    DestroyChildren();
    rows_.clear();
    SetSourceObject(nullptr);
    if (container_) oxSetRowSource(container_, nullptr);
    container_ = nullptr;
    Reset(false);
    // With no rows and no children, Number leaves the root's span_ at 0, so CountRows and
    // LocateRow see an empty tree.
    Renumber();
}

void oxRowTree::Reset(bool keepSelection) {
    // Only flat_ and, unless asked to keep it, the selection are reset; firstRow_ and span_ keep
    // their values until the next Renumber.
    if (!keepSelection && selection_) selection_->Clear(false);
    flat_.clear();
    flat_.push_back(this);
}

void oxRowTree::Populate(oxBox* container, oxBindingElement* binding) {
    // The root's rows start at flat row 0 (first + 1) and sit at level 0, since GetRowLevel
    // answers depth_ + 1.
    firstRow_ = -1;
    depth_ = -1;
    // The tree registers as the container's row source before the base class fills the container,
    // and it is numbered once the rows exist.
    if (container) oxSetRowSource(container, this);
    oxRepeater::Populate(container, binding);
    Renumber();
}

void oxRowTree::AttachToList(oxBox* list, oxSelectionOwner* owner) {
    (void)list;
    if (!owner) return;
    oxDataSelectionModel* model = GetSelectionModel(true);
    if (!model) return;
    model->SetOwner(owner);
    oxSelectionModel* held = owner->GetSelectionModel();
    // An owner that already holds this model keeps it unchanged; otherwise the modes of the model
    // it holds are copied before that model is replaced.
    if (held == model) return;
    // The list's modes carry over, so the rows behave as the markup asked of the list.
    if (held) {
        model->SetSelectMode(held->GetSelectMode());
        model->SetCursorMode(held->GetCursorMode());
    }
    owner->SetSelectionModel(model);
}

oxDataSelectionModel* oxRowTree::GetSelectionModel(bool create) {
    if (!selection_ && create) {
        // The model is made only on demand, and a failed allocation leaves selection_ null, which
        // is what callers get back. The reference taken here is the one the destructor releases.
        selection_ = new (std::nothrow) oxDataSelectionModel(this, nullptr);
        if (selection_) selection_->AddRef();
    }
    return selection_;
}

// Gives the repeater and its open descendants their flat positions after `first` and answers the
// last flat row used. Each child's rowIndex_ is the parent row that holds it, so children must
// come in ascending rowIndex_. Example: a root with 3 rows and an open child under row 1 with 2
// rows gives the child firstRow_ 1 (flat rows 2 and 3), puts the root's rows at 0, 1 and 4, and
// gives the root span_ 5.
int oxRowTree::Number(oxRepeater* repeater, int first) {
    repeater->firstRow_ = first;
    flat_.push_back(repeater);
    // Rows are numbered from first + 1; an open child's rows follow the row that holds it.
    int last = first;
    int done = 0;
    for (oxRepeater* child : repeater->children_) {
        // Steps over the parent rows not yet counted, up to and including the holder row; `done`
        // is how many parent rows have been counted so far.
        last += child->rowIndex_ + 1 - done;
        done = child->rowIndex_ + 1;
        // A closed child and everything below it get no entry in flat_. Its span_ becomes its
        // plain row count rather than a visible span, which is why Collapse reads span_ before
        // renumbering.
        if (child->collapsed_ || child->hidden_) {
            child->firstRow_ = last;
            child->span_ = child->GetRowCount();
            continue;
        }
        last = Number(child, last);
    }
    // Adds the parent rows after the last holder.
    last += repeater->GetRowCount() - done;
    repeater->span_ = last - first;
    return last;
}

void oxRowTree::Renumber() {
    // flat_ is rebuilt in preorder, which keeps it sorted by firstRow_ for LocateRow's binary
    // search.
    flat_.clear();
    Number(this, -1);
}

int oxRowTree::CountRows() {
    return span_;
}

bool oxRowTree::LocateRow(int flatRow, oxRepeater** repeater, int* index) {
    if (flatRow < 0 || flatRow >= span_) return false;
    // The last repeater that starts before the row; its ancestors when the row lies past its span.
    auto it = std::upper_bound(flat_.begin(), flat_.end(), flatRow,
                               [](int row, const oxRepeater* r) { return row <= r->firstRow_; });
    if (it == flat_.begin()) return false;
    oxRepeater* r = *(it - 1);
    // A later subtree can end before the row, so the search climbs to the first ancestor whose
    // span_ reaches it. In Number's example, flat row 4 first lands on the child (firstRow_ 1,
    // span_ 2); since 4 > 3, the row belongs to the root.
    while (r && flatRow > r->firstRow_ + r->span_)
        r = r->parent_;
    if (!r) return false;
    // The local index is the offset past firstRow_, less the rows of open children that start
    // before the row. For flat row 4 that is 4 - (-1) - 1 = 4, less the child's 2, which gives
    // root row 2.
    int local = flatRow - r->firstRow_ - 1;
    for (oxRepeater* child : r->children_) {
        if (child->collapsed_ || child->hidden_ || child->firstRow_ >= flatRow) continue;
        local -= child->span_;
    }
    // Local indexes outside the repeater's rows are refused rather than handed back.
    if (local < 0 || local >= r->GetRowCount()) return false;
    *repeater = r;
    *index = local;
    return true;
}

int oxRowTree::FlatRowOf(const oxRepeater* repeater, int index) const {
    if (!repeater || index < 0 || index >= repeater->GetRowCount()) return -1;
    // Any closed or hidden repeater on the way up (the root is not tested) keeps the row out of
    // view, answered as -1.
    for (const oxRepeater* r = repeater; r->parent_; r = r->parent_)
        if (r->collapsed_ || r->hidden_) return -1;
    int flat = repeater->firstRow_ + 1 + index;
    for (oxRepeater* child : repeater->children_) {
        // Relies on ascending rowIndex_: only open children held by earlier rows push this row
        // down. Root row 2 in Number's example gives -1 + 1 + 2 + 2 = 4.
        if (child->rowIndex_ >= index) break;
        if (!child->collapsed_ && !child->hidden_) flat += child->span_;
    }
    return flat;
}

oxBox* oxRowTree::GetRowBoxAt(int flatRow) {
    oxRepeater* r = nullptr;
    int index = -1;
    return LocateRow(flatRow, &r, &index) ? r->GetRowBox(index) : nullptr;
}

int oxRowTree::GetRowLevel(int flatRow) {
    oxRepeater* r = nullptr;
    int index = -1;
    // Root rows are level 0 because Populate sets the root's depth_ to -1; a row that does not
    // exist also answers 0.
    return LocateRow(flatRow, &r, &index) ? r->depth_ + 1 : 0;
}

bool oxRowTree::FindRepeaterRowOfBox(oxBox* box, oxRepeater** repeater, int* index) {
    // The innermost repeater whose container holds the box owns its row.
    for (oxBox* b = box; b; b = b->GetParent()) {
        // Only repeaters in flat_ are searched, so boxes inside closed repeaters are not found. A
        // repeater is tried only when its container, or that container's content part, is the
        // candidate's parent.
        for (oxRepeater* r : flat_) {
            if (r->container_ != b->GetParent() &&
                !(r->container_ && b->GetParent() && b->GetParent() == r->container_->GetContentPart()))
                continue;
            for (int i = 0; i < r->GetRowCount(); ++i) {
                if (r->rows_[size_t(i)].box == b) {
                    *repeater = r;
                    *index = i;
                    return true;
                }
            }
        }
    }
    return false;
}

int oxRowTree::FindRowOfBox(oxBox* box, bool flat) {
    oxRepeater* r = nullptr;
    int index = -1;
    if (!FindRepeaterRowOfBox(box, &r, &index)) return -1;
    return flat ? FlatRowOf(r, index) : index;
}

int oxRowTree::FindRowOfKeyIn(oxRepeater* repeater, const VARIANT& value) {
    oxRepeater* r = repeater ? repeater : this;
    // A key found in no row gives index -1, which FlatRowOf answers as -1.
    return FlatRowOf(r, r->FindRowOfKey(value));
}

const oxExpressionRecord* oxRowTree::GetKeyRecord(oxBox* box, oxAtom attribute, bool* isStyle) {
    oxRepeater* r = nullptr;
    int index = -1;
    if (!FindRepeaterRowOfBox(box, &r, &index)) return nullptr;
    const oxRowTemplate* tpl = r->GetRowTemplate(index);
    oxBox* rowBox = r->GetMadeRowBox(index);
    if (!tpl || !rowBox) return nullptr;
    std::vector<int> path;
    for (oxBox* b = box; b && b != rowBox; b = b->GetParent())
        path.insert(path.begin(), b->GetIndex());
    return tpl->FindRecord(path, attribute, isStyle);
}

oxRepeater* oxRowTree::FindRepeaterOfObject(NUBO::XObject* collection) const {
    // Only open repeaters are in flat_, and the first match wins.
    for (oxRepeater* r : flat_)
        if (r->source_ && r->source_->GetDataObject() == collection) return r;
    return nullptr;
}

void oxRowTree::Collapse(oxRepeater* repeater) {
    // The root cannot be collapsed.
    if (!repeater || repeater == this || repeater->collapsed_) return;
    // Taken before the repeater closes; it is -1 when the holder row is itself out of view, and
    // then nothing is announced.
    int holder = FlatRowOf(repeater->parent_, repeater->rowIndex_);
    if (selection_) {
        bool any = false;
        std::vector<oxRepeater*> branch{repeater};
        // An index-based walk is used because the vector grows while it is read. Every repeater in
        // the branch loses its selected rows, and if any had one, the holder row is selected in
        // their place.
        for (size_t i = 0; i < branch.size(); ++i) {
            for (oxRepeater* c : branch[i]->children_)
                branch.push_back(c);
            any = selection_->ForgetRepeater(branch[i]) || any;
        }
        if (any && holder >= 0) selection_->SelectRow(holder);
    }
    // The visible rows that disappear, read before Renumber replaces span_ with the plain row
    // count.
    int count = repeater->span_;
    repeater->collapsed_ = true;
    Renumber();
    // Kind 2: `count` rows starting just after the holder row went away.
    if (holder >= 0) NotifySelection(2, holder + 1, count, repeater);
}

void oxRowTree::Expand(oxRepeater* repeater) {
    if (!repeater || !repeater->collapsed_) return;
    repeater->collapsed_ = false;
    Renumber();
    int holder = FlatRowOf(repeater->parent_, repeater->rowIndex_);
    // Kind 3, with the span the repeater has after renumbering.
    if (holder >= 0) NotifySelection(3, holder + 1, repeater->span_, repeater);
}

void oxRowTree::NotifySelection(int kind, int firstRow, int count, oxRepeater* repeater) {
    (void)repeater;
    if (selection_) selection_->OnRowsChanged(kind, firstRow, count);
}

void oxRowTree::RemoveRepeater(oxRepeater* repeater) {
    if (selection_) {
        // The same breadth-first walk as in Collapse, but no replacement row is selected.
        std::vector<oxRepeater*> branch{repeater};
        for (size_t i = 0; i < branch.size(); ++i) {
            for (oxRepeater* c : branch[i]->children_)
                branch.push_back(c);
            selection_->ForgetRepeater(branch[i]);
        }
    }
    auto it = std::find(flat_.begin(), flat_.end(), repeater);
    // flat_ is not renumbered here.
    if (it != flat_.end()) flat_.erase(it);
}
