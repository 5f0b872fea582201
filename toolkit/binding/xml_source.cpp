/*
 * Serves the nodes of a DOM document, reached through IDispatch calls by member name, as the rows
 * of a binding source. Select reads the document element, watches its tree and fills rows_ with
 * the nodes the path selects, each held with a reference. When the watched tree changes,
 * OnDomChanged selects again and either follows the difference row by row (FollowRows, then
 * RefreshHolders) or remakes every row; it tells the listeners through Tell and pushes the value
 * to bindings without a row tree. Values written back go through WriteField with writing_ set, so
 * the changes they cause are not heard as outside changes. The source deletes itself when refs_
 * reaches zero.
 */
#include "toolkit/binding/xml_source.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "platform/crt/wide.h"
#include "runtime/ref_ptr.h"
#include "runtime/script_object.h"
#include "runtime/script_variant.h"
#include "toolkit/binding/binding_element.h"
#include "toolkit/binding/repeater.h"
#include "toolkit/binding/row_tree.h"

namespace {

// A member of a DOM object by name: a property read (no arguments), a method call or a property
// write. The result is cleared first.
HRESULT Member(IDispatch* object, const WCHAR* name, WORD flags, VARIANT* result, VARIANT* args = nullptr,
               UINT count = 0) {
    // The result is cleared before anything else, so callers may VariantClear it whatever the
    // outcome.
    VariantInit(result);
    if (!object) return E_POINTER;
    DISPID id = 0;
    auto* text = const_cast<LPOLESTR>(name);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &text, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    // A property write must name its value argument DISPID_PROPERTYPUT; other calls pass only
    // positional arguments.
    DISPPARAMS params{args, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// A text argument; the caller clears it.
VARIANT TextArg(const WCHAR* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // A null text is sent as empty. A failed allocation leaves bstrVal null, which CallWithText
    // checks.
    v.bstrVal = SysAllocString(text ? text : u"");
    return v;
}

// The DOM object a result holds (a new reference), or null.
IDispatch* ObjectOf(VARIANT* value) {
    IDispatch* object = nullptr;
    if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal)
        value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    // The variant's own reference is dropped in every case, so the caller ends up holding only the
    // returned one.
    VariantClear(value);
    return object;
}

// The text that a method with one text argument answers ("getAttribute"), or the node it answers
// ("selectSingleNode").
HRESULT CallWithText(IDispatch* object, const WCHAR* name, const WCHAR* arg, VARIANT* result) {
    VARIANT a = TextArg(arg);
    HRESULT hr = a.bstrVal ? Member(object, name, DISPATCH_METHOD, result, &a, 1) : E_OUTOFMEMORY;
    VariantClear(&a);
    return hr;
}

bool IsSelf(const WCHAR* field) {
    return !field || !*field || wcscmp(field, u"_self") == 0;
}

} // namespace

oxXmlSource* oxXmlSource::Create(NUBO::XObject* document) {
    if (!document) return nullptr;
    auto* source = new (std::nothrow) oxXmlSource(document);
    // Rows are selected at once, with the empty path (every child element) until a binding brings
    // its own path.
    if (source) source->Select();
    return source;
}

oxXmlSource::oxXmlSource(NUBO::XObject* document) : document_(document) {
    document_->AddRef();
}

oxXmlSource::~oxXmlSource() {
    // Watching stops first, so no change notice reaches a source that is being torn down.
    // SetObject(nullptr) then releases the document, and its Select releases the rows and the
    // root.
    platform::xml::StopWatching(this);
    DetachAll();
    SetObject(nullptr);
}

ULONG oxXmlSource::ReleaseSourceRef() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

void oxXmlSource::DropRows() {
    for (IDispatch* row : rows_)
        row->Release();
    rows_.clear();
    if (root_) {
        root_->Release();
        root_ = nullptr;
    }
}

void oxXmlSource::Select() {
    DropRows();
    if (!document_) return;
    NUBO::XVariant element;
    if (document_->GetPropertyByName(u"documentElement", &element) != 0) return;
    root_ = ObjectOf(&element);
    if (!root_) return;
    platform::xml::WatchTree(root_, this);
    rows_ = SelectNodes();
}

std::vector<IDispatch*> oxXmlSource::SelectNodes() {
    std::vector<IDispatch*> out;
    VARIANT list;
    // An empty path selects "*", the document element's child elements.
    if (!root_ || FAILED(CallWithText(root_, u"selectNodes", path_.IsEmpty() ? u"*" : path_.GetString(), &list)))
        return out;
    IDispatch* nodes = ObjectOf(&list);
    if (!nodes) return out;
    VARIANT length;
    // A length that is not a 4-byte integer gives no rows. An item call that fails ends the list,
    // and items that are not objects are skipped.
    if (SUCCEEDED(Member(nodes, u"length", DISPATCH_PROPERTYGET, &length)) && length.vt == VT_I4) {
        for (LONG i = 0; i < length.lVal; ++i) {
            VARIANT index, item;
            VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = i;
            if (FAILED(Member(nodes, u"item", DISPATCH_METHOD, &item, &index, 1))) break;
            IDispatch* node = ObjectOf(&item);
            if (node) out.push_back(node);
        }
    }
    VariantClear(&length);
    nodes->Release();
    return out;
}

bool oxXmlSource::FollowRows(std::vector<IDispatch*> selected) {
    const size_t had = rows_.size(), has = selected.size();
    size_t head = 0, tail = 0;
    // Rows are matched by pointer. Head and tail never overlap, so `gone` and `come` cannot go
    // below zero. Example: with 10 rows and the node at 4 replaced, head is 4, tail is 5, and gone
    // and come are both 1.
    while (head < had && head < has && rows_[head] == selected[head])
        ++head;
    while (tail < had - head && tail < has - head && rows_[had - 1 - tail] == selected[has - 1 - tail])
        ++tail;
    const size_t gone = had - head - tail, come = has - head - tail;
    // Most rows changed: one reset makes fewer boxes than a removal and an insertion each.
    if (gone + come > 8 && gone + come > has / 2) {
        for (IDispatch* node : selected)
            node->Release();
        return false;
    }
    for (size_t i = 0; i < has; ++i)
        if (i < head || i >= has - tail) selected[i]->Release(); // the rows hold them already
    for (size_t i = 0; i < gone; ++i) {
        IDispatch* row = rows_[head];
        // Each removal happens at `head`, so listeners hear the same index again as the later rows
        // shift down. The node is released only after they have heard.
        rows_.erase(rows_.begin() + std::ptrdiff_t(head));
        Tell(kRowRemoved, int(head));
        row->Release();
    }
    for (size_t i = 0; i < come; ++i) {
        // Inserted in order, each at its final index; the references from `selected` pass to
        // rows_.
        rows_.insert(rows_.begin() + std::ptrdiff_t(head + i), selected[head + i]);
        Tell(kRowInserted, int(head + i));
    }
    return true;
}

void oxXmlSource::Tell(int kind, int index) {
    // Works on a copy because a listener may add or remove listeners while it hears; a listener
    // removed meanwhile is skipped.
    const std::vector<oxSourceListener*> told = listeners_;
    for (oxSourceListener* listener : told)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->OnArrayModified(this, kind, index);
}

void oxXmlSource::SetObject(NUBO::XObject* object) {
    if (object == document_) return;
    // The new document is counted before the old one is released.
    if (object) object->AddRef();
    if (document_) document_->Release();
    document_ = object;
    Select();
}

int32_t oxXmlSource::GetValueAt(int row, const WCHAR* field, NUBO::XVariant* out) {
    // Answers 2 for a missing row or value and 0 on success.
    if (row < 0 || row >= GetCount() || !out) return 2;
    IDispatch* node = rows_[size_t(row)];
    VARIANT value;
    VariantInit(&value);
    if (IsSelf(field)) {
        Member(node, u"text", DISPATCH_PROPERTYGET, &value);
    } else if (SUCCEEDED(CallWithText(node, u"getAttribute", field, &value)) && value.vt != VT_BSTR) {
        // No attribute of that name: the text of what the field selects.
        VariantClear(&value);
        if (SUCCEEDED(CallWithText(node, u"selectSingleNode", field, &value))) {
            if (IDispatch* found = ObjectOf(&value)) {
                Member(found, u"text", DISPATCH_PROPERTYGET, &value);
                found->Release();
            }
        }
    }
    // A failed getAttribute, a field that selects no node, or text that is not a string all end
    // here as no value.
    if (value.vt != VT_BSTR) {
        VariantClear(&value);
        return 2;
    }
    *out = NUBO::XVariant(value.bstrVal);
    VariantClear(&value);
    return 0;
}

int oxXmlSource::FindIndexOfValue(const WCHAR* field, const VARIANT& value) {
    for (int row = 0; row < GetCount(); ++row) {
        NUBO::XVariant v;
        // A linear search that reads each row the way GetValueAt does; the first equal row wins.
        if (GetValueAt(row, field, &v) == 0 && NUBO::XVariant::Equals(v, value)) return row;
    }
    return -1;
}

void oxXmlSource::PushToTarget(oxBindingElement* binding, oxAtom) {
    if (!binding) return;
    NUBO::XVariant text;
    // Without a first row, or without text in it, the target is set to empty.
    if (GetValueAt(0, nullptr, &text) != 0) text = NUBO::XVariant(u"");
    binding->SetTargetValue(text.ToString().GetString());
}

void oxXmlSource::Attach(oxBindingElement* binding) {
    // A binding that is already attached is neither counted twice nor made to reselect.
    if (!binding || std::find(bindings_.begin(), bindings_.end(), binding) != bindings_.end()) return;
    binding->AddRef();
    bindings_.push_back(binding);
    // A different path replaces the path used for every binding and selects the rows again;
    // listeners are not told here.
    if (wcscmp(path_.GetString(), binding->GetPath().GetString()) != 0) {
        path_ = binding->GetPath();
        Select();
    }
}

void oxXmlSource::Detach(oxBindingElement* binding) {
    auto at = std::find(bindings_.begin(), bindings_.end(), binding);
    if (at == bindings_.end()) return;
    bindings_.erase(at);
    binding->Release();
}

void oxXmlSource::DetachAll() {
    std::vector<oxBindingElement*> taken;
    // The list is emptied before any Release, so a binding that detaches itself while being
    // released finds nothing to erase.
    taken.swap(bindings_);
    for (oxBindingElement* binding : taken)
        binding->Release();
}

void oxXmlSource::AddListener(oxSourceListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void oxXmlSource::RemoveListener(oxSourceListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void oxXmlSource::OnDomChanged(IDispatch* changed) {
    // Changes caused by SetSourceValue's own writes are dropped here, since writing_ is set around
    // them.
    if (writing_) return;
    if (following_) {
        // A listener changed the tree while hearing of a row: the rows are made anew afterwards.
        changedAgain_ = true;
        return;
    }
    AddSourceRef(); // a listener or a binding may let go of the source
    bool followed = false;
    NUBO::XVariant element;
    // A null node, a lost document or a new document element leaves `root` unequal to root_, which
    // forces a full reset.
    IDispatch* root = changed && document_ && document_->GetPropertyByName(u"documentElement", &element) == 0
                          ? ObjectOf(&element)
                          : nullptr;
    if (root && root == root_) {
        following_ = true;
        changedAgain_ = false;
        followed = FollowRows(SelectNodes());
        if (followed) RefreshHolders(changed);
        following_ = false;
        // A change heard while following means the rows just followed are already out of date, so
        // the reset below runs.
        followed = followed && !changedAgain_;
    }
    if (root) root->Release();
    if (!followed) {
        Select();
        // A reset reselects from the document element and replaces root_, so listeners rebuild
        // every row.
        Tell(kRowsReset, 0);
    }
    // Copies are counted because a push may detach bindings, and each one must stay alive until
    // its turn. Only bindings without a row tree that are still connected to this source and are
    // not updated on demand get the value.
    std::vector<oxBindingElement*> pushed = bindings_;
    for (oxBindingElement* binding : pushed)
        binding->AddRef();
    for (oxBindingElement* binding : pushed) {
        if (!binding->GetRowTree() && binding->IsConnected() && binding->GetSource() == this &&
            binding->GetUpdateMethod() != kAtomOnDemand)
            PushToTarget(binding, 0);
        binding->Release();
    }
    ReleaseSourceRef();
}

void oxXmlSource::RefreshHolders(IDispatch* changed) {
    if (rows_.empty()) return;
    std::unordered_map<IDispatch*, int> rowOf;
    for (size_t i = 0; i < rows_.size(); ++i)
        rowOf.emplace(rows_[i], int(i));
    // Up from the changed node (an attribute's parent is its element) to the document.
    std::vector<int> holders;
    // Balances the Release that each step of the climb makes on the node it leaves.
    changed->AddRef();
    for (IDispatch* node = changed; node;) {
        auto at = rowOf.find(node);
        if (at != rowOf.end()) holders.push_back(at->second);
        VARIANT up;
        // The climb ends when ".." finds no node, above the document.
        IDispatch* parent = SUCCEEDED(CallWithText(node, u"selectSingleNode", u"..", &up)) ? ObjectOf(&up) : nullptr;
        node->Release();
        node = parent;
    }
    for (int row : holders)
        Tell(kRowChanged, row);
}

void oxXmlSource::WriteField(IDispatch* node, const WCHAR* field, const WCHAR* text) {
    VARIANT result;
    if (IsSelf(field)) {
        VARIANT a = TextArg(text);
        Member(node, u"text", DISPATCH_PROPERTYPUT, &result, &a, 1);
        VariantClear(&a);
        VariantClear(&result);
        return;
    }
    // An attribute of that name is written; else the text of what the field selects.
    const bool attribute = field[0] == u'@';
    // A field starting with '@' always names an attribute and is set even when missing. Other
    // fields are written as an attribute only when it already holds text.
    if (attribute || (SUCCEEDED(CallWithText(node, u"getAttribute", field, &result)) && result.vt == VT_BSTR)) {
        VariantClear(&result);
        // IDispatch arguments are passed last first: args[1] is the name, with a leading '@'
        // dropped, and args[0] is the value.
        VARIANT args[2] = {TextArg(text), TextArg(attribute ? field + 1 : field)}; // last first
        Member(node, u"setAttribute", DISPATCH_METHOD, &result, args, 2);
        VariantClear(&args[0]);
        VariantClear(&args[1]);
        VariantClear(&result);
        return;
    }
    VariantClear(&result);
    // When the field is neither an attribute nor a node, nothing is written.
    if (FAILED(CallWithText(node, u"selectSingleNode", field, &result))) return;
    if (IDispatch* found = ObjectOf(&result)) {
        VARIANT a = TextArg(text);
        Member(found, u"text", DISPATCH_PROPERTYPUT, &result, &a, 1);
        VariantClear(&a);
        VariantClear(&result);
        found->Release();
    }
}

void oxXmlSource::SetSourceValue(oxBox* box, oxBindingElement* binding, const WCHAR* value, const WCHAR* field,
                                 bool isStyle) {
    // writing_ also refuses a write that arrives while another is under way.
    if (writing_ || !box || !binding || !value) return;
    AddSourceRef();
    writing_ = true;
    if (oxRowTree* tree = binding->GetRowTree()) {
        // `value` names the row box's attribute (or style property) that changed, `field` the row's
        // field it shows.
        oxRepeater* repeater = nullptr;
        int row = -1;
        // Row boxes of a repeater fed by another source, or rows past this source's count, are not
        // written.
        if (field && *field && tree->FindRepeaterRowOfBox(box, &repeater, &row) && repeater->GetSource() == this &&
            row >= 0 && row < GetCount()) {
            // The box's current text for the attribute or style property, in malloc'd memory; a
            // null result writes nothing, and free accepts null.
            WCHAR* text = GetBoundValueText(box, value, isStyle);
            if (text) WriteField(rows_[size_t(row)], field, text);
            std::free(text);
        }
    } else if (!rows_.empty()) {
        // Without templates the value itself is written as the first node's own text.
        WriteField(rows_.front(), nullptr, value);
    }
    writing_ = false;
    ReleaseSourceRef();
}
