// Nodes and node lists of the DOM, answering scripts by name. A change never frees a node: what
// leaves the tree (and what createElement makes) is kept loose until the tree goes, so a wrapper's
// node lives exactly as long as its tree, which every wrapper counts.
#include <algorithm>
#include <cstdlib>
#include <new>

#include <libxml/xpath.h>

#include "platform/com/error_info.h"
#include "platform/crt/wide.h"
#include "platform/script/host_member_kind.h"
#include "platform/xml/dom_internal.h"
#include "platform/xml/xpath_cost.h"

// Defined here and declared extern in the header; the three identities are what Answers compares
// against when a caller asks a node or list for an interface.
const IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMElement = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMNodeList = {0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace platform::xml {

namespace {

// The order is load-bearing: CallNodeMember treats every id from kHasChildNodes (24) upward as a
// method and every id from kAppendChild (31) upward as taking a node argument, so a new property
// must go above kHasChildNodes and a new method below kAppendChild unless it takes a node. The
// document object's own ids, 100 and 101, stay clear of this range.
enum Member : DISPID {
    kNodeName = 1,
    kNodeValue,
    kNodeType,
    kNodeTypeString,
    kParentNode,
    kChildNodes,
    kFirstChild,
    kLastChild,
    kPreviousSibling,
    kNextSibling,
    kAttributes,
    kOwnerDocument,
    kText,
    kXml,
    kTagName,
    kBaseName,
    kPrefix,
    kNamespaceUri,
    kName,
    kValue,
    kData,
    kDocumentElement,
    kDoctype,
    kHasChildNodes, // methods from here on
    kGetAttribute,
    kGetAttributeNode,
    kGetElementsByTagName,
    kSelectSingleNode,
    kSelectNodes,
    kSetAttribute,
    kAppendChild, // methods that take a node from here on
    kRemoveChild,
};

// The name table behind both NodeMemberId and GetFixedMembers; the third field is true on exactly
// the entries the enum places at or after kHasChildNodes. Lookup goes by name, so entry order does
// not matter, but the names are compared case-sensitively.
constexpr FixedMember kNodeMembers[] = {
    {u"nodeName", kNodeName, false},
    {u"nodeValue", kNodeValue, false},
    {u"nodeType", kNodeType, false},
    {u"nodeTypeString", kNodeTypeString, false},
    {u"parentNode", kParentNode, false},
    {u"childNodes", kChildNodes, false},
    {u"firstChild", kFirstChild, false},
    {u"lastChild", kLastChild, false},
    {u"previousSibling", kPreviousSibling, false},
    {u"nextSibling", kNextSibling, false},
    {u"attributes", kAttributes, false},
    {u"ownerDocument", kOwnerDocument, false},
    {u"text", kText, false},
    {u"xml", kXml, false},
    {u"tagName", kTagName, false},
    {u"baseName", kBaseName, false},
    {u"prefix", kPrefix, false},
    {u"namespaceURI", kNamespaceUri, false},
    {u"name", kName, false},
    {u"value", kValue, false},
    {u"data", kData, false},
    {u"documentElement", kDocumentElement, false},
    {u"doctype", kDoctype, false},
    {u"hasChildNodes", kHasChildNodes, true},
    {u"getAttribute", kGetAttribute, true},
    {u"getAttributeNode", kGetAttributeNode, true},
    {u"getElementsByTagName", kGetElementsByTagName, true},
    {u"selectSingleNode", kSelectSingleNode, true},
    {u"selectNodes", kSelectNodes, true},
    {u"setAttribute", kSetAttribute, true},
    {u"appendChild", kAppendChild, true},
    {u"removeChild", kRemoveChild, true},
};

// Ids 1 to 5 are named members; an all-digit name maps to kIndexBase plus its value, so "3"
// becomes 0x1000003 and can never collide with them.
enum ListMember : DISPID {
    kLength = 1,
    kItem,
    kNextNode,
    kReset,
    kGetNamedItem,
    kIndexBase = 0x1000000, // "0", "1", ... read items
};

// Digit names such as "0" are absent here on purpose: IdOf recognises them before it searches this
// table.
constexpr FixedMember kListMembers[] = {
    {u"length", kLength, false},
    {u"item", kItem, true},
    {u"nextNode", kNextNode, true},
    {u"reset", kReset, true},
    {u"getNamedItem", kGetNamedItem, true},
};

// The node kinds scripts see; declarations inside a DTD and namespace records stay hidden.
bool Visible(xmlNodePtr node) {
    // Every visible kind is one DomNode::Make will wrap; any other kind yields no wrapper, and
    // PutNode turns it into a null result.
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        return true;
    default:
        return false;
    }
}

// Only XML_DOCUMENT_NODE counts; a fragment is treated like any other node.
bool IsDocument(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE;
}

// Skips hidden siblings in one direction, so lastChild of a node whose final child is hidden
// returns the nearest visible one before it, or null when there is none.
xmlNodePtr FirstVisible(xmlNodePtr node, bool forward) {
    while (node && !Visible(node))
        node = forward ? node->next : node->prev;
    return node;
}

// Children of an attribute or a document are in `children` like those of elements.
xmlNodePtr Children(xmlNodePtr node) {
    // An entity reference reports no children here, so navigation, childNodes, hasChildNodes and
    // ElementsByTagName do not descend into it.
    return node->type == XML_ENTITY_REF_NODE ? nullptr : node->children;
}

// Walks the sibling chain from the first child; Children already yields null for entity
// references.
xmlNodePtr LastChild(xmlNodePtr node) {
    xmlNodePtr child = Children(node);
    while (child && child->next)
        child = child->next;
    return child;
}

// Only elements and attributes carry a prefix: an element in namespace prefix "x" named "a" gives
// "x:a", while a default-namespace element gives just "a".
std::string QualifiedName(xmlNodePtr node) {
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix)
        name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    return name;
}

// The fixed "#..." names cover nodes without a meaningful name; elements, attributes, processing
// instructions, entity references and document types fall through to their own name.
std::string NodeName(xmlNodePtr node) {
    switch (node->type) {
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return QualifiedName(node);
    }
}

// libxml2 numbers its node kinds like the DOM does (element 1, attribute 2, text 3 and so on), so
// most values pass through unchanged; only the DTD kind is folded into 10, the DOM's document
// type.
LONG NodeType(xmlNodePtr node) {
    switch (node->type) {
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
        return 10;
    default:
        return static_cast<LONG>(node->type);
    }
}

// Among the visible kinds, only a fragment (11) reaches the default branch, since the DTD kind has
// already become 10.
const char* NodeTypeString(xmlNodePtr node) {
    switch (NodeType(node)) {
    case 1:
        return "element";
    case 2:
        return "attribute";
    case 3:
        return "text";
    case 4:
        return "cdatasection";
    case 5:
        return "entityreference";
    case 7:
        return "processinginstruction";
    case 8:
        return "comment";
    case 9:
        return "document";
    case 10:
        return "documenttype";
    default:
        return "documentfragment";
    }
}

// The kinds that nodeValue, value and data answer with text; for all others they answer null.
bool HasValue(xmlNodePtr node) {
    switch (node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        return true;
    default:
        return false;
    }
}

// Text in a VARIANT; the text must be UTF-8 and stops at its first NUL, because ToBstr measures it
// with strlen.
HRESULT PutText(VARIANT* result, const std::string& text) {
    BSTR value = ToBstr(reinterpret_cast<const xmlChar*>(text.c_str()));
    if (!value) return E_OUTOFMEMORY;
    result->vt = VT_BSTR;
    result->bstrVal = value;
    return S_OK;
}

// libxml2's own string, freed here.
HRESULT PutOwnedText(VARIANT* result, xmlChar* text) {
    // A null content becomes an empty string. The libxml2 string is freed before the allocation
    // result is checked, so it is released even when the BSTR cannot be made.
    BSTR value = ToBstr(text ? text : reinterpret_cast<const xmlChar*>(""));
    xmlFree(text);
    if (!value) return E_OUTOFMEMORY;
    result->vt = VT_BSTR;
    result->bstrVal = value;
    return S_OK;
}

// Scripts see a missing node or value as null, and the call still succeeds.
HRESULT PutNull(VARIANT* result) {
    result->vt = VT_NULL;
    return S_OK;
}

// A null node or a hidden kind gives VT_NULL with S_OK; a failed wrapper for a visible node
// reports out of memory. On success the VARIANT owns the wrapper's reference.
HRESULT PutNode(VARIANT* result, DomTree* tree, xmlNodePtr node) {
    if (!node) return PutNull(result);
    DomNode* wrapper = DomNode::Make(tree, node);
    if (!wrapper) return node && Visible(node) ? E_OUTOFMEMORY : PutNull(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = wrapper;
    return S_OK;
}

// The list takes the vector as given, so an empty vector makes a list whose length is 0 rather
// than a null result.
HRESULT PutList(VARIANT* result, DomTree* tree, std::vector<xmlNodePtr> nodes) {
    DomNodeList* list = DomNodeList::Make(tree, std::move(nodes));
    if (!list) return E_OUTOFMEMORY;
    result->vt = VT_DISPATCH;
    result->pdispVal = list;
    return S_OK;
}

// The positional argument i (first written first); null when absent.
const VARIANT* Arg(DISPPARAMS* params, UINT i) {
    // Named arguments sit at the front of rgvarg and positional ones follow in reverse order. With
    // cArgs 3 and no named arguments, argument 0 is rgvarg[2] and argument 2 is rgvarg[0].
    if (!params || params->cArgs <= params->cNamedArgs) return nullptr;
    const UINT positional = params->cArgs - params->cNamedArgs;
    if (i >= positional) return nullptr;
    return &params->rgvarg[params->cArgs - 1 - i];
}

// Any argument the system can turn into a string is accepted: the number 5 arrives as "5". The
// temporary BSTR is cleared once it has been copied into UTF-8.
bool TextOf(const VARIANT* arg, std::string* out) {
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, arg, 0, VT_BSTR))) return false;
    *out = ToUtf8(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return true;
}

bool ArgText(DISPPARAMS* params, UINT i, std::string* out) {
    const VARIANT* arg = Arg(params, i);
    return arg && TextOf(arg, out);
}

// Coerces through VT_I4, so "2" and 2.0 both read as 2; a value that cannot be coerced counts as a
// missing argument.
bool ArgIndex(DISPPARAMS* params, UINT i, LONG* out) {
    const VARIANT* arg = Arg(params, i);
    if (!arg) return false;
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, arg, 0, VT_I4))) return false;
    *out = number.lVal;
    return true;
}

// Installed as the XPath context's error handler, so a bad expression only surfaces as a failed
// result.
void IgnoreError(void*, xmlErrorPtr) {}

// XPath 1.0 from the node; E_FAIL for an expression that is wrong, gives no node set, or takes
// more than kMaxXPathSteps steps (nested paths over a large document would hold the thread for hours):
// libxml2 counts its operations and the nodes it visits, the merges of node sets are bounded before.
HRESULT Select(xmlNodePtr node, const std::string& expression, std::vector<xmlNodePtr>* out) {
    // The merge bound is charged first, and libxml2 gets only what remains as its opLimit: a bound
    // of 1,000 leaves 9,999,000 steps. A bound that reaches the whole budget fails before any
    // evaluation.
    const unsigned long merges = XPathMergeBound(node, expression, kMaxXPathSteps);
    if (merges >= kMaxXPathSteps) return E_FAIL;
    xmlXPathContextPtr context = xmlXPathNewContext(node->doc);
    if (!context) return E_OUTOFMEMORY;
    // Relative paths start at the node the call was made on, not at the document.
    context->node = node;
    context->error = IgnoreError;
    context->opLimit = kMaxXPathSteps - merges;
    // In parentheses: libxml2 matches a plain path as a stream pattern otherwise, whose work it does
    // not count (`//*//*//*` over deep elements took seconds in it).
    const std::string wrapped = "(" + expression + ")";
    xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(wrapped.c_str()), context);
    HRESULT hr = E_FAIL;
    // Strings, numbers and booleans fail; an empty node set succeeds with no nodes. Hidden kinds,
    // such as namespace nodes, are dropped from the result.
    if (found && found->type == XPATH_NODESET) {
        hr = S_OK;
        if (xmlNodeSetPtr set = found->nodesetval) {
            for (int i = 0; i < set->nodeNr; i++)
                if (set->nodeTab[i] && Visible(set->nodeTab[i])) out->push_back(set->nodeTab[i]);
        }
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return hr;
}

// A document is written as its children joined by CRLF, with no declaration: a comment and then a
// root give "<!--c-->\r\n<root/>". Level 0 and format 0 write each node exactly as it stands,
// without added indentation.
HRESULT Serialize(xmlNodePtr node, VARIANT* result) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return E_OUTOFMEMORY;
    if (IsDocument(node)) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child != node->children) xmlBufferCCat(buffer, "\r\n");
            xmlNodeDump(buffer, node->doc, child, 0, 0);
        }
    } else {
        xmlNodeDump(buffer, node->doc, node, 0, 0);
    }
    HRESULT hr = PutText(result, reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return hr;
}

// A linear scan by qualified name that returns the first match; any non-element finds nothing.
xmlAttrPtr FindAttribute(xmlNodePtr node, const std::string& name) {
    if (node->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(attr)) == name) return attr;
    return nullptr;
}

// A case-sensitive, exact comparison; DISPID_UNKNOWN makes GetIDsOfNames report the name as
// unknown.
DISPID FindId(const FixedMember* table, size_t count, const OLECHAR* name) {
    for (size_t i = 0; i < count; i++)
        if (wcscmp(name, table[i].name) == 0) return table[i].id;
    return DISPID_UNKNOWN;
}

// The node of ours that argument i holds, in `tree`; null otherwise.
xmlNodePtr ArgNode(DomTree* tree, DISPPARAMS* params, UINT i) {
    // A node from another tree counts as null here, so appendChild and removeChild can never move
    // nodes between trees.
    const VARIANT* arg = Arg(params, i);
    if (!arg || (arg->vt != VT_DISPATCH && arg->vt != VT_UNKNOWN) || !arg->punkVal) return nullptr;
    DomNode* node = DomNode::From(arg->punkVal);
    return node && node->Tree() == tree ? node->Node() : nullptr;
}

// The children of an element or attribute leave the tree (kept loose), so that none is freed under
// a wrapper; then the text becomes its one child.
HRESULT ReplaceText(DomTree* tree, xmlNodePtr node, const std::string& text) {
    // Text, CDATA and comment nodes change their content in place; processing instructions,
    // documents and the other kinds refuse a text write.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) {
        if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE && node->type != XML_COMMENT_NODE)
            return E_INVALIDARG;
        xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(text.c_str()));
        return S_OK;
    }
    // The new text node is made before anything is unlinked, so running out of memory leaves the
    // old children in place. Empty text makes no node and leaves the node childless.
    xmlNodePtr added =
        text.empty() ? nullptr : xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(text.c_str()));
    if (!text.empty() && !added) return E_OUTOFMEMORY;
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        tree->KeepLoose(child);
    }
    // A text child added to a childless node is not merged with anything, so it is not freed.
    if (added) xmlAddChild(node, added);
    return S_OK;
}

// Writing an existing attribute goes through ReplaceText, so wrappers of that attribute stay valid
// and show the new value.
HRESULT SetAttribute(DomTree* tree, xmlNodePtr node, const std::string& name, const std::string& value) {
    if (node->type != XML_ELEMENT_NODE) return E_INVALIDARG;
    if (xmlAttrPtr attr = FindAttribute(node, name))
        return ReplaceText(tree, reinterpret_cast<xmlNodePtr>(attr), value);
    // A new name must be a valid XML name. It is stored as written, colon included, with no
    // namespace attached, so a later lookup by the same qualified name finds it again.
    if (xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0) return E_INVALIDARG;
    return xmlNewProp(node, reinterpret_cast<const xmlChar*>(name.c_str()),
                      reinterpret_cast<const xmlChar*>(value.c_str()))
               ? S_OK
               : E_OUTOFMEMORY;
}

// The wording must stay in step with kMaxNesting, which is 256.
constexpr OLECHAR kNestedTooDeeply[] = u"Elements nested too deeply (more than 256 levels)";

// Fails the call with `description` for the caller to show.
HRESULT Describe(HRESULT hr, const OLECHAR* description) {
    // If no error object can be made, the failure code still goes back unchanged and simply
    // carries no description.
    ICreateErrorInfo* created = nullptr;
    if (FAILED(CreateErrorInfo(&created)) || !created) return hr;
    created->SetDescription(description);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        SetErrorInfo(0, info);
        info->Release();
    }
    created->Release();
    return hr;
}

// Only elements move, and only below an element or a document without one: a text appended
// beside another would be merged into it and freed. No element nests deeper than a load allows,
// in the tree or out of it, so the walk up is short.
HRESULT AppendChild(DomTree* tree, xmlNodePtr parent, xmlNodePtr child) {
    // Attributes, text and other non-elements are refused, and a null child, meaning one from
    // another tree, gets the same answer.
    if (!child || child->type != XML_ELEMENT_NODE) return E_INVALIDARG;
    if (parent->type != XML_ELEMENT_NODE && !(IsDocument(parent) && !xmlDocGetRootElement(parent->doc)))
        return E_INVALIDARG;
    // Counts the parent's own depth with the root element at 1. With the parent at the root,
    // levels is 1 and the moved subtree may reach 255 levels, so its deepest element sits at level
    // 256.
    int levels = 0; // of the parent
    for (xmlNodePtr up = parent; up && !IsDocument(up); up = up->parent) {
        // Meeting the child among the parent's ancestors would mean appending an element into its
        // own subtree, which would form a cycle.
        if (up == child) return E_INVALIDARG; // a node cannot hold itself
        if (++levels >= kMaxNesting) return Describe(E_INVALIDARG, kNestedTooDeeply);
    }
    if (Deeper(child, kMaxNesting - levels)) return Describe(E_INVALIDARG, kNestedTooDeeply);
    // Unlinking first lets an element already in the tree move, and a child already under this
    // parent simply becomes its last child. Unloose takes it out of the set freed with the tree,
    // since the document now frees it.
    xmlUnlinkNode(child);
    tree->Unloose(child);
    xmlAddChild(parent, child);
    return S_OK;
}

} // namespace

// A pre-order walk without recursion that descends only through elements. Levels 2 against
// <a><b><c/></b></a> gives a at 1, b at 2 and c at 3, so it answers true at c.
bool Deeper(xmlNodePtr top, int levels) {
    int level = 1;
    for (xmlNodePtr n = top; n;) {
        if (level > levels && n->type == XML_ELEMENT_NODE) return true;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            ++level;
            continue;
        }
        // Climbs back up until a sibling is found, but never above top, so the walk covers only
        // the subtree.
        while (n != top && !n->next) {
            n = n->parent;
            --level;
        }
        n = n == top ? nullptr : n->next;
    }
    return false;
}

// -- the tree ------------------------------------------------------------------------------------

DomTree* DomTree::Adopt(xmlDocPtr doc) {
    // Ownership of doc passes in even on failure: it is freed here, so a caller never frees it
    // after calling Adopt.
    if (!doc) return nullptr;
    auto* tree = new (std::nothrow) DomTree(doc);
    if (!tree) xmlFreeDoc(doc);
    return tree;
}

void DomTree::Release() {
    if (--refs_ == 0) delete this;
}

DomTree::~DomTree() {
    // Detaching the watchers first turns a later StopWatching on them into a no-op rather than a
    // touch of freed memory.
    for (DomWatcher* watcher : watchers_)
        watcher->watched_ = nullptr;
    // A loose node that has a parent by now is freed with that parent's subtree, so only the top
    // of each loose subtree is freed here. The document goes last.
    for (xmlNodePtr node : loose_)
        if (!node->parent) xmlFreeNode(node);
    xmlFreeDoc(doc_);
}

// The set ignores duplicates, so a node kept twice is still freed only once.
void DomTree::KeepLoose(xmlNodePtr node) {
    if (node) loose_.insert(node);
}

// Erasing a node that was never loose does nothing.
void DomTree::Unloose(xmlNodePtr node) {
    loose_.erase(node);
}

void DomTree::Watch(DomWatcher* watcher) {
    // Watching the same tree again changes nothing. Leaving the old tree first keeps each watcher
    // in at most one tree's list.
    if (!watcher || watcher->watched_ == this) return;
    if (watcher->watched_) watcher->watched_->Unwatch(watcher);
    watchers_.push_back(watcher);
    watcher->watched_ = this;
}

void DomTree::Unwatch(DomWatcher* watcher) {
    auto at = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (at == watchers_.end()) return;
    watchers_.erase(at);
    watcher->watched_ = nullptr;
}

void DomTree::MoveWatchersTo(DomTree* other) {
    if (!other || other == this) return;
    // Works on a copy, because each Watch call removes the watcher from this tree's list through
    // Unwatch while the loop runs.
    const std::vector<DomWatcher*> moving = watchers_;
    for (DomWatcher* watcher : moving)
        other->Watch(watcher);
}

void DomTree::Changed(xmlNodePtr node) {
    if (watchers_.empty()) return;
    AddRef(); // a watcher may let go of the last node
    // One wrapper is shared by every watcher told of this change and released afterwards; a
    // watcher that wants to keep it must add its own reference.
    DomNode* changed = node ? DomNode::Make(this, node) : nullptr;
    const std::vector<DomWatcher*> told = watchers_;
    for (DomWatcher* watcher : told)
        if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end()) watcher->OnDomChanged(changed);
    if (changed) changed->Release();
    Release();
}

// Tries a node first, then the document object, so either kind of object leads to its tree.
DomTree* TreeOf(IUnknown* object) {
    if (!object) return nullptr;
    if (DomNode* node = DomNode::From(object)) return node->Tree();
    return DocumentTree(object);
}

bool WatchTree(IUnknown* object, DomWatcher* watcher) {
    DomTree* tree = TreeOf(object);
    if (!tree || !watcher) return false;
    tree->Watch(watcher);
    return true;
}

void StopWatching(DomWatcher* watcher) {
    if (watcher && watcher->watched_) watcher->watched_->Unwatch(watcher);
}

void MoveWatchers(IUnknown* from, IUnknown* to) {
    DomTree* old = TreeOf(from);
    DomTree* now = TreeOf(to);
    // Nothing happens when either object is not ours or both already share a tree; otherwise the
    // moved watchers hear that the whole tree changed.
    if (!old || !now || old == now) return;
    old->MoveWatchersTo(now);
    now->Changed(nullptr);
}

// -- text ----------------------------------------------------------------------------------------

BSTR ToBstr(const xmlChar* text) {
    // Stops at the first NUL. An empty string goes straight to SysAllocString and never reaches
    // the converter with a zero length.
    const char* bytes = reinterpret_cast<const char*>(text ? text : reinterpret_cast<const xmlChar*>(""));
    const int length = static_cast<int>(std::strlen(bytes));
    if (length == 0) return SysAllocString(u"");
    // The first call measures and the second converts: "é" is 2 bytes that become 1 UTF-16 unit.
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (out) MultiByteToWideChar(CP_UTF8, 0, bytes, length, out, units);
    return out;
}

std::string ToUtf8(const OLECHAR* text, UINT length) {
    // A null or zero-length input, such as a null BSTR, gives an empty string without calling the
    // converter.
    if (!text || length == 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr, nullptr);
    return out;
}

// -- the dispatch frame --------------------------------------------------------------------------

template <class Interface> HRESULT DispatchObject<Interface>::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    // IUnknown and IDispatch always answer with the object itself; every other interface is left
    // to Answers in the derived class.
    if (riid == IID_IUnknown || riid == IID_IDispatch || Answers(riid)) {
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

template <class Interface>
HRESULT DispatchObject<Interface>::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Every name is resolved even after an unknown one; each unknown name gets DISPID_UNKNOWN, and
    // the call as a whole then reports DISP_E_UNKNOWNNAME.
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; i++) {
        ids[i] = names[i] ? IdOf(names[i]) : DISPID_UNKNOWN;
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

template <class Interface>
HRESULT DispatchObject<Interface>::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO*, UINT*) {
    VARIANT ignored;
    VariantInit(&ignored);
    // When the caller wants no result, a scratch VARIANT receives it and is then cleared, so a
    // returned node or string is released, not leaked.
    VARIANT* out = result ? result : &ignored;
    VariantInit(out);
    HRESULT hr = Call(id, flags, params, out);
    VariantClear(&ignored);
    return hr;
}

// The member templates are defined only in this file, so each interface that uses them, the
// document's included, is instantiated here.
template class DispatchObject<IXMLDOMElement>;
template class DispatchObject<IXMLDOMNodeList>;
template class DispatchObject<IXMLDOMDocument>;

// -- node members --------------------------------------------------------------------------------

DISPID NodeMemberId(const OLECHAR* name) {
    return FindId(kNodeMembers, std::size(kNodeMembers), name);
}

HRESULT CallNodeMember(DomTree* tree, xmlNodePtr node, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    // The document's Call handles its own 100 and 101 before it falls back here, so only the ids
    // of this enum arrive.
    const bool method = id >= kHasChildNodes;
    if (id == kText && (flags & DISPATCH_PROPERTYPUT)) {
        // The value written is the last argument, named DISPID_PROPERTYPUT or not.
        std::string text;
        // rgvarg[0] is the last argument, which is where a property write places its value.
        if (!params || params->cArgs == 0 || !TextOf(&params->rgvarg[0], &text)) return DISP_E_BADPARAMCOUNT;
        HRESULT hr = ReplaceText(tree, node, text);
        if (SUCCEEDED(hr)) tree->Changed(node);
        return hr;
    }
    // Properties accept a plain call as well as a get, so a script may write node.text() too.
    // Methods need DISPATCH_METHOD, and all property writes other than text are refused.
    if (method ? !(flags & DISPATCH_METHOD) : !(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
        return DISP_E_MEMBERNOTFOUND; // the other properties are read-only
    if (id >= kAppendChild) {
        xmlNodePtr child = ArgNode(tree, params, 0);
        // A missing argument is a count error; a present argument that is not a node of this tree
        // reaches the code below as null and fails there with E_INVALIDARG.
        if (!Arg(params, 0)) return DISP_E_BADPARAMCOUNT;
        HRESULT hr = E_INVALIDARG;
        if (id == kAppendChild) {
            hr = AppendChild(tree, node, child);
        } else if (child && child->parent == node && child->type != XML_ATTRIBUTE_NODE) {
            xmlUnlinkNode(child);
            tree->KeepLoose(child);
            hr = S_OK;
        }
        if (FAILED(hr)) return hr;
        // Watchers are told about the parent, whose children changed, not about the moved child.
        tree->Changed(node);
        return PutNode(result, tree, child);
    }
    std::string text;
    // Every method from here on, apart from hasChildNodes, reads a text first argument; the
    // node-taking methods have already returned.
    if (method && id != kHasChildNodes && !ArgText(params, 0, &text)) return DISP_E_BADPARAMCOUNT;
    switch (id) {
    case kSetAttribute: {
        std::string value;
        if (!ArgText(params, 1, &value)) return DISP_E_BADPARAMCOUNT;
        // Looked up before the write so watchers hear about the attribute that was rewritten, or
        // about the element when a new attribute was added.
        xmlAttrPtr before = node->type == XML_ELEMENT_NODE ? FindAttribute(node, text) : nullptr;
        HRESULT hr = SetAttribute(tree, node, text, value);
        if (SUCCEEDED(hr)) tree->Changed(before ? reinterpret_cast<xmlNodePtr>(before) : node);
        return hr;
    }
    case kNodeName:
        return PutText(result, NodeName(node));
    case kNodeValue:
        return HasValue(node) ? PutOwnedText(result, xmlNodeGetContent(node)) : PutNull(result);
    case kNodeType:
        result->vt = VT_I4;
        result->lVal = NodeType(node);
        return S_OK;
    case kNodeTypeString:
        return PutText(result, NodeTypeString(node));
    case kParentNode:
        // An attribute's parent is its element in libxml2, but here it answers null.
        return PutNode(result, tree, node->type == XML_ATTRIBUTE_NODE ? nullptr : node->parent);
    case kChildNodes: {
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = Children(node); child; child = child->next)
            if (Visible(child)) children.push_back(child);
        return PutList(result, tree, std::move(children));
    }
    case kFirstChild:
        return PutNode(result, tree, FirstVisible(Children(node), true));
    case kLastChild:
        return PutNode(result, tree, FirstVisible(LastChild(node), false));
    case kPreviousSibling:
        return PutNode(result, tree, IsDocument(node) ? nullptr : FirstVisible(node->prev, false));
    case kNextSibling:
        return PutNode(result, tree, IsDocument(node) ? nullptr : FirstVisible(node->next, true));
    case kAttributes: {
        if (node->type != XML_ELEMENT_NODE) return PutNull(result);
        std::vector<xmlNodePtr> attributes;
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
            attributes.push_back(reinterpret_cast<xmlNodePtr>(attr));
        return PutList(result, tree, std::move(attributes));
    }
    case kOwnerDocument:
        // The document itself has no owner document; every other node answers its tree's document.
        return PutNode(result, tree, IsDocument(node) ? nullptr : reinterpret_cast<xmlNodePtr>(node->doc));
    case kText:
        // xmlNodeGetContent concatenates the text of all descendants, so <a>x<b>y</b></a> reads as
        // "xy".
        return PutOwnedText(result, xmlNodeGetContent(node));
    case kXml:
        return Serialize(node, result);
    case kTagName:
    case kName:
        return PutText(result, NodeName(node));
    case kBaseName:
        return PutText(result, node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE
                                   ? reinterpret_cast<const char*>(node->name)
                                   : "");
    case kPrefix:
        return PutText(result, (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns &&
                                       node->ns->prefix
                                   ? reinterpret_cast<const char*>(node->ns->prefix)
                                   : "");
    case kNamespaceUri:
        return PutText(result, (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns &&
                                       node->ns->href
                                   ? reinterpret_cast<const char*>(node->ns->href)
                                   : "");
    case kValue:
    case kData:
        return HasValue(node) ? PutOwnedText(result, xmlNodeGetContent(node)) : PutNull(result);
    case kDocumentElement:
        // documentElement and doctype have values only on the document node; on any other node
        // they are null.
        return PutNode(result, tree, IsDocument(node) ? xmlDocGetRootElement(node->doc) : nullptr);
    case kDoctype:
        return PutNode(result, tree, IsDocument(node) ? reinterpret_cast<xmlNodePtr>(node->doc->intSubset) : nullptr);
    case kHasChildNodes:
        result->vt = VT_BOOL;
        // Only visible children count, so a node whose children are all hidden answers false.
        result->boolVal = FirstVisible(Children(node), true) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case kGetAttribute: {
        xmlAttrPtr attr = FindAttribute(node, text);
        // A missing attribute gives null rather than an empty string.
        return attr ? PutOwnedText(result, xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr))) : PutNull(result);
    }
    case kGetAttributeNode:
        return PutNode(result, tree, reinterpret_cast<xmlNodePtr>(FindAttribute(node, text)));
    case kGetElementsByTagName:
        // Searches the node's descendants only; the node itself is never included.
        return PutList(result, tree, ElementsByTagName(node, text));
    case kSelectSingleNode:
    case kSelectNodes: {
        std::vector<xmlNodePtr> found;
        HRESULT hr = Select(node, text, &found);
        if (FAILED(hr)) return hr;
        if (id == kSelectNodes) return PutList(result, tree, std::move(found));
        // The first node of the set as libxml2 returned it, or null when the set is empty.
        return PutNode(result, tree, found.empty() ? nullptr : found.front());
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// from itself is never tested, and only elements are descended into, so text and entity references
// add nothing.
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr from, const std::string& name) {
    std::vector<xmlNodePtr> found;
    const bool all = name == "*";
    // A walk without recursion: the depth of a tree is the parser's business, not the stack's.
    xmlNodePtr node = Children(from);
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            if (all || QualifiedName(node) == name) found.push_back(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbs to the nearest ancestor that has a next sibling, and stops at from so the walk
        // never leaves its subtree.
        while (node && node != from && !node->next)
            node = node->parent;
        if (!node || node == from) break;
        node = node->next;
    }
    return found;
}

// -- DomNode -------------------------------------------------------------------------------------

// A node keeps its live wrapper in `_private`, so that a node reached again is the same object and
// costs no allocation; the wrapper clears it when it goes, before its tree can.
DomNode* DomNode::Make(DomTree* tree, xmlNodePtr node) {
    // Null, a missing tree or a hidden kind yields null, which PutNode shows as a null value.
    if (!tree || !node || !Visible(node)) return nullptr;
    if (auto* wrapper = static_cast<DomNode*>(node->_private)) {
        wrapper->AddRef();
        return wrapper;
    }
    auto* wrapper = new (std::nothrow) DomNode(tree, node);
    // A new wrapper starts with one reference, which the caller owns, and its constructor adds one
    // to the tree.
    if (wrapper) node->_private = wrapper;
    return wrapper;
}

// Recognises only our own node wrappers; the document object and lists are not DomNodes.
DomNode* DomNode::From(IUnknown* object) {
    return dynamic_cast<DomNode*>(object);
}

DomNode::DomNode(DomTree* tree, xmlNodePtr node) : tree_(tree), node_(node) {
    tree_->AddRef();
}

DomNode::~DomNode() {
    // Cleared before the tree is released, since releasing the last reference to the tree frees
    // the node itself.
    node_->_private = nullptr;
    tree_->Release();
}

bool DomNode::Answers(REFIID riid) const {
    // Every node object derives from IXMLDOMElement, but only an element node admits to it, so
    // asking a text node for it fails.
    return riid == IID_IXMLDOMNode || (riid == IID_IXMLDOMElement && node_->type == XML_ELEMENT_NODE);
}

HRESULT DomNode::QueryInterface(REFIID riid, void** out) {
    // IFixedMemberNames lives on the second base class, so its pointer is a different address from
    // the dispatch interface.
    if (out && riid == IID_IFixedMemberNames) {
        *out = static_cast<IFixedMemberNames*>(this);
        AddRef();
        return S_OK;
    }
    return DispatchObject::QueryInterface(riid, out);
}

// The same table that IdOf searches, so the names listed are exactly those that resolve.
HRESULT DomNode::GetFixedMembers(const FixedMember** members, UINT* count) {
    if (!members || !count) return E_POINTER;
    *members = kNodeMembers;
    *count = static_cast<UINT>(std::size(kNodeMembers));
    return S_OK;
}

DISPID DomNode::IdOf(const OLECHAR* name) const {
    return NodeMemberId(name);
}

HRESULT DomNode::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    return CallNodeMember(tree_, node_, id, flags, params, result);
}

// -- DomNodeList ---------------------------------------------------------------------------------

DomNodeList* DomNodeList::Make(DomTree* tree, std::vector<xmlNodePtr> nodes) {
    // The list holds plain node pointers; its reference on the tree keeps them alive, because
    // nodes are freed only with their tree.
    if (!tree) return nullptr;
    return new (std::nothrow) DomNodeList(tree, std::move(nodes));
}

DomNodeList::DomNodeList(DomTree* tree, std::vector<xmlNodePtr> nodes) : tree_(tree), nodes_(std::move(nodes)) {
    tree_->AddRef();
}

DomNodeList::~DomNodeList() {
    tree_->Release();
}

bool DomNodeList::Answers(REFIID riid) const {
    return riid == IID_IXMLDOMNodeList;
}

DISPID DomNodeList::IdOf(const OLECHAR* name) const {
    // One to seven digits with nothing after them: "12" gives kIndexBase + 12 and "007" gives
    // index 7. Eight digits or "1a" fall through to the name table and stay unknown.
    size_t length = 0;
    while (name[length] >= u'0' && name[length] <= u'9')
        length++;
    if (length > 0 && length <= 7 && name[length] == 0) {
        DISPID index = 0;
        for (size_t i = 0; i < length; i++)
            index = index * 10 + (name[i] - u'0');
        return kIndexBase + index;
    }
    return FindId(kListMembers, std::size(kListMembers), name);
}

HRESULT DomNodeList::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    // Digit ids and length are properties; item, nextNode, reset and getNamedItem need a method
    // call.
    const bool method = id == kItem || id == kNextNode || id == kReset || id == kGetNamedItem;
    if (method ? !(flags & DISPATCH_METHOD) : !(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
        return DISP_E_MEMBERNOTFOUND;
    if (id >= kIndexBase) {
        const size_t index = static_cast<size_t>(id - kIndexBase);
        // An index past the end answers null rather than an error.
        return PutNode(result, tree_, index < nodes_.size() ? nodes_[index] : nullptr);
    }
    switch (id) {
    case kLength:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(nodes_.size());
        return S_OK;
    case kItem: {
        LONG index = 0;
        if (!ArgIndex(params, 0, &index)) return DISP_E_BADPARAMCOUNT;
        // Negative indexes and those past the end answer null.
        return PutNode(result, tree_, index >= 0 && size_t(index) < nodes_.size() ? nodes_[size_t(index)] : nullptr);
    }
    case kNextNode:
        // The cursor stops at the end, so every further call answers null until reset.
        return PutNode(result, tree_, cursor_ < nodes_.size() ? nodes_[cursor_++] : nullptr);
    case kReset:
        cursor_ = 0;
        return S_OK;
    case kGetNamedItem: {
        std::string name;
        if (!ArgText(params, 0, &name)) return DISP_E_BADPARAMCOUNT;
        // Returns the first node whose qualified name matches, so it suits attribute lists, though
        // it works on any list.
        for (xmlNodePtr node : nodes_)
            if (QualifiedName(node) == name) return PutNode(result, tree_, node);
        return PutNull(result);
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace platform::xml
