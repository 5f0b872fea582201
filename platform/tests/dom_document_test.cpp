// The DOM document on libxml2: loading from a stream, the node surface by name, node lifetime
// across loads, and hostile documents that must fail without reading anything outside.
#include "platform/xml/dom_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/crt/wide.h"
#include "platform/net/memory_stream.h"

namespace {

// The caller owns the one reference; Load releases it right after the load call.
IStream* StreamOf(const std::string& bytes) {
    auto* stream = platform::net::MemoryStream::Create();
    stream->Append(bytes.data(), bytes.size());
    return stream;
}

// EXPECT rather than ASSERT, since ASSERT cannot return a value from a non-void function; a failed
// creation returns null.
IXMLDOMDocument* NewDocument() {
    IXMLDOMDocument* document = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, 1, IID_IXMLDOMDocument, reinterpret_cast<void**>(&document)),
              S_OK);
    return document;
}

// Loads the bytes; true when the document was well formed.
bool Load(IXMLDOMDocument* document, const std::string& bytes) {
    IStream* stream = StreamOf(bytes);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = stream;
    // Starts true so that a failing load must clear it: the checks below tie S_OK to VARIANT_TRUE
    // and S_FALSE to VARIANT_FALSE.
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = document->load(source, &ok);
    stream->Release();
    // S_FALSE is the answer for a document that did not parse; any other failure code fails the
    // test.
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
    EXPECT_EQ(hr == S_OK, ok == VARIANT_TRUE);
    return ok == VARIANT_TRUE;
}

// A member by name: a property read, or a method call with text or number arguments.
struct Value {
    // Owned by the Value and cleared in the destructor, so an object returned by a call is
    // released when the Value leaves scope; copying is deleted so nothing is cleared twice.
    VARIANT v;
    Value() { VariantInit(&v); }
    ~Value() { VariantClear(&v); }
    Value(const Value&) = delete;
    // Borrowed pointer, no AddRef; null when the result is not an object.
    IDispatch* Object() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
    // "?" and -999 are sentinels: a result of the wrong type fails the equality check instead of
    // being read as another type.
    std::u16string Text() const { return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"?"; }
    LONG Number() const { return v.vt == VT_I4 ? v.lVal : -999; }
};

// Resolves the name to a DISPID, then invokes it with positional arguments only; the result is
// written into out->v.
HRESULT Call(IDispatch* object, const char16_t* name, WORD flags, Value* out, VARIANT* args = nullptr, UINT count = 0) {
    DISPID id = 0;
    // Passes the u"" literal straight through as an OLECHAR string.
    auto* text = const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name));
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &text, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{args, nullptr, count, 0};
    return object->Invoke(id, IID_NULL, 0, flags, &params, &out->v, nullptr, nullptr);
}

// ASSERT here returns only from this helper; the test goes on with an empty Value, whose Object()
// is null.
void Get(IDispatch* object, const char16_t* name, Value* out) {
    ASSERT_EQ(Call(object, name, DISPATCH_PROPERTYGET, out), S_OK) << "reading a member";
}

void CallText(IDispatch* object, const char16_t* name, const char16_t* arg, Value* out) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(arg);
    // The argument is cleared before the assertion so a failed call still frees the BSTR.
    HRESULT hr = Call(object, name, DISPATCH_METHOD, out, &a, 1);
    VariantClear(&a);
    ASSERT_EQ(hr, S_OK) << "calling a method";
}

// selectNodes, which may fail.
HRESULT SelectNodes(IDispatch* from, const char16_t* expression, Value* found) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(expression);
    const HRESULT hr = Call(from, u"selectNodes", DISPATCH_METHOD, found, &a, 1);
    VariantClear(&a);
    return hr;
}

void CallIndex(IDispatch* object, const char16_t* name, LONG index, Value* out) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = index;
    ASSERT_EQ(Call(object, name, DISPATCH_METHOD, out, &a, 1), S_OK);
}

// Reads a property as text, giving "?" when it is not a string.
std::u16string Text(IDispatch* object, const char16_t* name) {
    Value v;
    Get(object, name, &v);
    return v.Text();
}

// Cyrillic text checks the UTF-16 round trip; the fixture also has an entity, a CDATA body and a
// prefixed element bound to urn:x.
const char kMessages[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- the inbox -->
<inbox owner="Аня" xmlns:x="urn:x">
  <message id="1" unread="true"><from>Борис</from><body>Привет &amp; пока</body></message>
  <message id="2"><from>Вера</from><body><![CDATA[<b>bold</b>]]></body></message>
  <x:note>side</x:note>
</inbox>)";

TEST(DomDocumentTest, WalksNodesByName) {
    IXMLDOMDocument* document = NewDocument();
    ASSERT_TRUE(Load(document, kMessages));
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(document->get_documentElement(&root), S_OK);

    EXPECT_EQ(Text(root, u"nodeName"), u"inbox");
    EXPECT_EQ(Text(root, u"nodeTypeString"), u"element");
    Value owner;
    CallText(root, u"getAttribute", u"owner", &owner);
    EXPECT_EQ(owner.Text(), u"Аня");
    Value missing;
    CallText(root, u"getAttribute", u"nobody", &missing);
    EXPECT_EQ(missing.v.vt, VT_NULL);

    // childNodes keeps whitespace text, as the document has it.
    Value children;
    Get(root, u"childNodes", &children);
    Value length;
    Get(children.Object(), u"length", &length);
    // Traced: whitespace, message, whitespace, message, whitespace, x:note, final newline: 7
    // children.
    EXPECT_EQ(length.Number(), 7);

    Value messages;
    CallText(root, u"getElementsByTagName", u"message", &messages);
    Value second;
    CallIndex(messages.Object(), u"item", 1, &second);
    Value body;
    // A relative path from the second message, so only its own body is found.
    CallText(second.Object(), u"selectSingleNode", u"body", &body);
    // A CDATA section's text is its raw characters, with no markup parsed out of them.
    EXPECT_EQ(Text(body.Object(), u"text"), u"<b>bold</b>");
    Value cdata;
    Get(body.Object(), u"firstChild", &cdata);
    Value type;
    Get(cdata.Object(), u"nodeType", &type);
    // 4 is the DOM node type of a CDATA section.
    EXPECT_EQ(type.Number(), 4);

    // nextNode walks the list once, then gives null until reset.
    Value first, next, end, again;
    Call(messages.Object(), u"nextNode", DISPATCH_METHOD, &first);
    Call(messages.Object(), u"nextNode", DISPATCH_METHOD, &next);
    // A two-item list: the third call runs off the end.
    Call(messages.Object(), u"nextNode", DISPATCH_METHOD, &end);
    EXPECT_EQ(end.v.vt, VT_NULL);
    Value reset;
    Call(messages.Object(), u"reset", DISPATCH_METHOD, &reset);
    Call(messages.Object(), u"nextNode", DISPATCH_METHOD, &again);
    // `<message id="1"` is exactly 15 characters, so the prefix shows reset went back to the first
    // item.
    EXPECT_EQ(Text(again.Object(), u"xml").substr(0, 15), u"<message id=\"1\"");

    // Items by index as property names, as `list[0]` reads them.
    Value byIndex;
    // "0" resolves through GetIDsOfNames like any member name.
    Get(messages.Object(), u"0", &byIndex);
    Value id;
    CallText(byIndex.Object(), u"getAttribute", u"id", &id);
    EXPECT_EQ(id.Text(), u"1");

    Value note;
    // `*` counts elements only, not whitespace text: message, message, x:note, so [3] is the note.
    CallText(root, u"selectSingleNode", u"*[3]", &note);
    EXPECT_EQ(Text(note.Object(), u"nodeName"), u"x:note");
    EXPECT_EQ(Text(note.Object(), u"baseName"), u"note");
    EXPECT_EQ(Text(note.Object(), u"prefix"), u"x");
    EXPECT_EQ(Text(note.Object(), u"namespaceURI"), u"urn:x");

    Value unread;
    CallText(root, u"selectNodes", u"//message[@unread='true']/from", &unread);
    Value count;
    Get(unread.Object(), u"length", &count);
    // Only the first message has unread='true'.
    EXPECT_EQ(count.Number(), 1);
    Value from;
    CallIndex(unread.Object(), u"item", 0, &from);
    EXPECT_EQ(Text(from.Object(), u"text"), u"Борис");
    Value outOfRange;
    CallIndex(unread.Object(), u"item", 5, &outOfRange);
    // An index past the end answers null rather than an error.
    EXPECT_EQ(outOfRange.v.vt, VT_NULL);

    Value attributes;
    Get(byIndex.Object(), u"attributes", &attributes);
    Value unreadAttr;
    CallText(attributes.Object(), u"getNamedItem", u"unread", &unreadAttr);
    EXPECT_EQ(Text(unreadAttr.Object(), u"value"), u"true");
    Value attrParent;
    Get(unreadAttr.Object(), u"parentNode", &attrParent);
    // Attributes have no parent node in the DOM.
    EXPECT_EQ(attrParent.v.vt, VT_NULL);

    // A broken expression fails the call rather than answering nothing.
    Value broken;
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"//[");
    // "//[" does not parse as an expression.
    EXPECT_TRUE(FAILED(Call(root, u"selectNodes", DISPATCH_METHOD, &broken, &a, 1)));
    VariantClear(&a);
    // Properties cannot be written and unknown names are unknown.
    Value none;
    // nodeName is read-only; "text" is writable, as PutText shows in the watcher test.
    EXPECT_EQ(Call(root, u"nodeName", DISPATCH_PROPERTYPUT, &none), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(root, u"appendChildren", DISPATCH_METHOD, &none), DISP_E_UNKNOWNNAME);

    root->Release();
    document->Release();
}

TEST(DomDocumentTest, DocumentMembers) {
    IXMLDOMDocument* document = NewDocument();
    LONG state = 0;
    // Complete even before anything was loaded.
    EXPECT_EQ(document->get_readyState(&state), S_OK);
    EXPECT_EQ(state, READYSTATE_COMPLETE);
    ASSERT_TRUE(Load(document, "<a><b/><b/><c><b/></c></a>"));
    // Preset to a non-null value so the test sees the getter clear it on S_FALSE.
    IXMLDOMNode* doctype = reinterpret_cast<IXMLDOMNode*>(1);
    EXPECT_EQ(document->get_doctype(&doctype), S_FALSE);
    EXPECT_EQ(doctype, nullptr);
    IXMLDOMNodeList* list = nullptr;
    BSTR b = SysAllocString(u"b");
    ASSERT_EQ(document->getElementsByTagName(b, &list), S_OK);
    SysFreeString(b);
    Value length;
    Get(list, u"length", &length);
    // getElementsByTagName searches all descendants: two b under a plus one inside c makes 3.
    EXPECT_EQ(length.Number(), 3);
    list->Release();

    BSTR tag = SysAllocString(u"made");
    IXMLDOMElement* made = nullptr;
    ASSERT_EQ(document->createElement(tag, &made), S_OK);
    SysFreeString(tag);
    EXPECT_EQ(Text(made, u"xml"), u"<made/>");
    Value parent;
    Get(made, u"parentNode", &parent);
    // A created element is loose until appended somewhere.
    EXPECT_EQ(parent.v.vt, VT_NULL);
    BSTR bad = SysAllocString(u"1 bad");
    IXMLDOMElement* refused = nullptr;
    // "1 bad" is not an XML name: it starts with a digit and holds a space.
    EXPECT_EQ(document->createElement(bad, &refused), E_INVALIDARG);
    SysFreeString(bad);
    made->Release();

    ASSERT_TRUE(Load(document, "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>"));
    // The internal subset gives the document a doctype node named after its root.
    ASSERT_EQ(document->get_doctype(&doctype), S_OK);
    EXPECT_EQ(Text(doctype, u"nodeName"), u"a");
    // Every kind of node answers the whole surface, queries from it included.
    IXMLDOMElement* a = nullptr;
    ASSERT_EQ(document->get_documentElement(&a), S_OK);
    Value text;
    Get(a, u"firstChild", &text);
    // A doctype, a text node and the document itself, none of them elements.
    for (IDispatch* node : {static_cast<IDispatch*>(doctype), text.Object(), static_cast<IDispatch*>(document)}) {
        for (const char16_t* name : {u"nodeName", u"nodeValue", u"text", u"xml", u"baseName", u"prefix",
                                     u"namespaceURI", u"parentNode", u"attributes", u"childNodes", u"ownerDocument"}) {
            Value v;
            EXPECT_EQ(Call(node, name, DISPATCH_PROPERTYGET, &v), S_OK);
        }
        Value found;
        // CallText asserts S_OK, so every kind must answer selectNodes.
        CallText(node, u"selectNodes", u"ancestor-or-self::node()", &found);
    }
    a->Release();
    Value doctypeType;
    Get(doctype, u"nodeType", &doctypeType);
    // 10 is the DOM node type of a document type.
    EXPECT_EQ(doctypeType.Number(), 10);
    doctype->Release();

    VARIANT notStream;
    VariantInit(&notStream);
    notStream.vt = VT_I4;
    VARIANT_BOOL ok = VARIANT_TRUE;
    // load takes a stream in VT_UNKNOWN; a number is refused outright, and the flag still comes
    // back false.
    EXPECT_EQ(document->load(notStream, &ok), E_INVALIDARG);
    EXPECT_EQ(ok, VARIANT_FALSE);
    document->Release();
}

TEST(DomDocumentTest, NodesOutliveTheNextLoadAndTheDocument) {
    IXMLDOMDocument* document = NewDocument();
    ASSERT_TRUE(Load(document, "<first><item>one</item></first>"));
    IXMLDOMElement* oldRoot = nullptr;
    ASSERT_EQ(document->get_documentElement(&oldRoot), S_OK);
    Value oldItems;
    // The node list from the first tree is held as well as its root.
    CallText(oldRoot, u"selectNodes", u"item", &oldItems);

    ASSERT_TRUE(Load(document, "<second/>"));
    IXMLDOMElement* newRoot = nullptr;
    ASSERT_EQ(document->get_documentElement(&newRoot), S_OK);
    EXPECT_EQ(Text(newRoot, u"nodeName"), u"second");
    newRoot->Release();
    // The document is released while old nodes are still held.
    document->Release();

    // The held root still reads the first tree after a new load and after the document is gone.
    EXPECT_EQ(Text(oldRoot, u"nodeName"), u"first");
    Value item;
    CallIndex(oldItems.Object(), u"item", 0, &item);
    EXPECT_EQ(Text(item.Object(), u"text"), u"one");
    Value owner;
    Get(item.Object(), u"ownerDocument", &owner);
    // ownerDocument of an old node serializes the first tree, not the second.
    EXPECT_EQ(Text(owner.Object(), u"xml"), u"<first><item>one</item></first>");
    oldRoot->Release();
}

// A node reached twice is one object while it is held; once let go, the node gets a new one, and a
// node held past its document's next load and the document's end still reads its old tree.
TEST(DomDocumentTest, ANodeReachedAgainIsTheSameObjectWhileHeld) {
    IXMLDOMDocument* document = NewDocument();
    ASSERT_TRUE(Load(document, "<list><a>1</a><b>2</b></list>"));
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(document->get_documentElement(&root), S_OK);
    Value first, again, fromList, all;
    Get(root, u"firstChild", &first);
    Get(root, u"firstChild", &again);
    ASSERT_NE(first.Object(), nullptr);
    // Two reads of the same node hand back one pointer while the first is held.
    EXPECT_EQ(first.Object(), again.Object());
    CallText(document, u"getElementsByTagName", u"a", &all);
    CallIndex(all.Object(), u"item", 0, &fromList);
    // A node reached through a list is the same object as through firstChild.
    EXPECT_EQ(fromList.Object(), first.Object());
    Value back;
    Get(first.Object(), u"parentNode", &back);
    EXPECT_EQ(back.Object(), static_cast<IDispatch*>(root));

    // Every reference let go: the node is reached again through a fresh wrapper.
    VariantClear(&first.v);
    VariantClear(&again.v);
    VariantClear(&fromList.v);
    VariantClear(&back.v);
    Value fresh;
    Get(root, u"firstChild", &fresh);
    EXPECT_EQ(Text(fresh.Object(), u"text"), u"1");

    // The tree goes away under the held nodes: they still read it, and the next tree's nodes are others.
    root->Release();
    ASSERT_TRUE(Load(document, "<list><a>3</a></list>"));
    IXMLDOMElement* newRoot = nullptr;
    ASSERT_EQ(document->get_documentElement(&newRoot), S_OK);
    Value newFirst;
    Get(newRoot, u"firstChild", &newFirst);
    // Nodes of the new tree are other objects than those of the old one.
    EXPECT_NE(newFirst.Object(), fresh.Object());
    // Document and new root are released; newFirst alone still reads its tree.
    document->Release();
    newRoot->Release();
    EXPECT_EQ(Text(newFirst.Object(), u"text"), u"3");
    Value sibling;
    // The held node still walks its old tree to the sibling b.
    Get(fresh.Object(), u"nextSibling", &sibling);
    EXPECT_EQ(Text(sibling.Object(), u"text"), u"2");
    // With fresh released, the held sibling alone still reads the old tree.
    VariantClear(&fresh.v);
    EXPECT_EQ(Text(sibling.Object(), u"nodeName"), u"b");
}

TEST(DomDocumentTest, MalformedDocumentsFailAndLeaveAnEmptyDocument) {
    // Empty input, an unclosed and a mismatched element, bare text, a repeated attribute, an
    // unknown encoding and a few raw bytes.
    const char* cases[] = {
        "",          "<a>", "<a></b>", "text only", "<a x='1' x='2'/>", "<?xml version='1.0' encoding='nonesuch'?><a/>",
        "\xff\xfe<",
    };
    IXMLDOMDocument* document = NewDocument();
    for (const char* bytes : cases) {
        // Loading <old/> first shows that a failed load empties a document that had a tree.
        ASSERT_TRUE(Load(document, "<old/>"));
        EXPECT_FALSE(Load(document, bytes)) << bytes;
        // Preset to non-null, so the check below sees the getter clear it.
        IXMLDOMElement* root = reinterpret_cast<IXMLDOMElement*>(1);
        EXPECT_EQ(document->get_documentElement(&root), S_FALSE) << bytes;
        EXPECT_EQ(root, nullptr);
    }
    // Validation against the document's own type: an element it does not declare fails.
    document->put_validateOnParse(VARIANT_TRUE);
    EXPECT_TRUE(Load(document, "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>"));
    EXPECT_FALSE(Load(document, "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><b/></a>"));
    document->Release();
}

// A file only this test writes, to see that no external entity reads it.
std::string SecretFile() {
    // The process id keeps the path unique to this run in the test temp folder.
    std::string path = std::string(::testing::TempDir()) + "dom_secret_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << "SECRET-CONTENT";
    return path;
}

TEST(DomDocumentTest, HostileDocumentsFailWithoutReadingOutside) {
    const std::string secret = SecretFile();
    // Each entity level holds ten of the one below: lol9 would expand to 10^9 copies of "lol",
    // 3×10^9 characters.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i <= 9; i++) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; j++)
            laughs += "&lol" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";

    // 100,000 nested elements, far past the 256-level bound the append test checks.
    std::string deep;
    for (int i = 0; i < 100000; i++)
        deep += "<d>";
    for (int i = 0; i < 100000; i++)
        deep += "</d>";

    std::string huge = "<big>";
    // 50u << 20 is 52,428,800 bytes; each row is 51 characters, so about 1.03 million rows.
    while (huge.size() < 50u << 20)
        huge += "<row>0123456789012345678901234567890123456789</row>";
    huge += "</big>";

    // External entities by file URL, by bare path and through a parameter entity, plus one over
    // the network to a local port.
    const std::string cases[] = {
        laughs,
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><a>&x;</a>",
        deep,
        huge,
    };
    IXMLDOMDocument* document = NewDocument();
    // Hostile documents must fail both with defaults off and with validation and external
    // resolution turned on.
    for (bool validate : {false, true}) {
        document->put_validateOnParse(validate ? VARIANT_TRUE : VARIANT_FALSE);
        document->put_resolveExternals(validate ? VARIANT_TRUE : VARIANT_FALSE);
        for (const std::string& bytes : cases)
            EXPECT_FALSE(Load(document, bytes)) << bytes.substr(0, 120);
        // An external document type is never fetched; validating against it therefore fails.
        const std::string external = "<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a/>";
        // The external doctype is never read: without validation the document loads, with
        // validation it fails.
        EXPECT_EQ(Load(document, external), !validate);
    }
    document->Release();
    std::remove(secret.c_str());
}

TEST(DomDocumentTest, AQueryThatWouldWalkForHoursFailsAndAnOrdinaryOneOnTheSameDocumentDoesNot) {
    constexpr int kElements = 60000;
    std::string bytes = "<r>";
    for (int i = 0; i < kElements; i++)
        bytes += "<e/>";
    bytes += "</r>";
    IXMLDOMDocument* document = NewDocument();
    ASSERT_TRUE(Load(document, bytes));
    Value root;
    Get(document, u"documentElement", &root);
    const struct {
        const char16_t* expression;
        bool fails;
    } cases[] = {
        {u"//*[count(//*) > 0]", true}, // every element counts every element: 3.6 billion steps
        {u"e[last()]", false},
        {u"//e", false},
    };
    for (const auto& c : cases) {
        Value found;
        // Each case gets a fresh Value, so a failed query leaves no result behind for the next.
        const HRESULT hr = SelectNodes(root.Object(), c.expression, &found);
        EXPECT_EQ(FAILED(hr), c.fails) << std::string(c.expression,
                                                      c.expression + std::char_traits<char16_t>::length(c.expression));
        // A query that answers must find something: e[last()] gives one element, //e all 60,000.
        if (!c.fails) {
            Value length;
            Get(found.Object(), u"length", &length);
            EXPECT_GT(length.Number(), 0);
        }
    }
    document->Release();
}

// The step bound covers the merging of node sets and paths libxml2 matches as streams: over 41
// chains of 250 elements `//*//*//*` took 7 s and `//*//*//*//*` did not end, though they visit few
// nodes. Plain queries over an inbox of thousands of nodes still answer.
TEST(DomDocumentTest, QueriesThatMergeNodeSetsForHoursFailAndPlainOnesAnswer) {
    // 41 chains of 250 nested elements: 10,250 e in all, at most 251 levels with r, under the load
    // depth bound.
    std::string chains = "<r>";
    for (int i = 0; i < 41; i++) {
        for (int j = 0; j < 250; j++)
            chains += "<e>";
        for (int j = 0; j < 250; j++)
            chains += "</e>";
    }
    chains += "</r>";
    std::string inbox = "<inbox>";
    for (int i = 0; i < 1000; i++)
        inbox += "<message id=\"" + std::to_string(i) + "\"><from>a</from><body>b</body></message>";
    inbox += "</inbox>";
    const struct {
        const std::string* document;
        const char16_t* expression;
        LONG found; // -1: the query fails
    } cases[] = {
        {&chains, u"//*//*//*", -1},
        {&chains, u"//*//*//*//*", -1},
        {&chains, u"//*//*", -1},
        {&chains, u"(//*//*)[1]", -1},
        {&chains, u"//e[.//*//*]", -1},
        {&chains, u"e//e | e", -1},
        {&chains, u"//e", 10250},
        {&chains, u"e", 41},
        {&chains, u"e/e/ancestor::r", 1},
        {&inbox, u"//message//from", 1000},
        {&inbox, u"//from/..", 1000},
        {&inbox, u"//message[.//from] | //body", 2000},
        {&inbox, u"message[@id='7']/from", 1},
        {&inbox, u"message) | (from", -1},
    };
    // Each case loads its own document from the shared text.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expression, c.expression + std::char_traits<char16_t>::length(c.expression)));
        IXMLDOMDocument* document = NewDocument();
        ASSERT_TRUE(Load(document, *c.document));
        Value root, found;
        Get(document, u"documentElement", &root);
        const HRESULT hr = SelectNodes(root.Object(), c.expression, &found);
        // Failure is expected exactly when the case gives a negative count.
        EXPECT_EQ(FAILED(hr), c.found < 0);
        if (SUCCEEDED(hr) && c.found >= 0) {
            Value length;
            Get(found.Object(), u"length", &length);
            // e/e/ancestor::r merges 41 duplicates into one r; the union query gives 1,000
            // messages plus 1,000 bodies.
            EXPECT_EQ(length.Number(), c.found);
        }
        document->Release();
    }
}

TEST(DomDocumentTest, AnElementWithTensOfThousandsOfAttributesFailsAtOnce) {
    // Each attribute checked against every other: 40,000 of them held the thread for seconds.
    auto element = [](size_t attributes, const std::string& name = "e") {
        std::string tag = "<" + name;
        for (size_t i = 0; i < attributes; i++)
            tag += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        return tag + "/>";
    };
    // 40,000 attribute defaults declared for e: loading <e/> would add them all.
    std::string declared = "<!DOCTYPE r [<!ATTLIST e";
    for (int i = 0; i < 40000; i++)
        declared += " d" + std::to_string(i) + " CDATA 'v'";
    declared += ">]><r><e/></r>";
    const struct {
        std::string bytes;
        bool loads;
    } cases[] = {
        {"<r>" + element(platform::xml::kMaxAttributes) + "</r>", true},
        {"<r>" + element(40000) + "</r>", false},
        {"<r>" + element(10) + element(40000, "f") + element(10) + "</r>", false},
        {"<!DOCTYPE r [<!ENTITY e \"" + element(40000) + "\">]><r>&e;</r>", false},
        {declared, false},
    };
    IXMLDOMDocument* document = NewDocument();
    for (const auto& c : cases) {
        EXPECT_EQ(Load(document, c.bytes), c.loads) << c.bytes.substr(0, 60);
        // LoadDocumentFromBytes must agree with load: S_OK when it loads, S_FALSE when not.
        IDispatch* fromBytes = nullptr;
        EXPECT_EQ(platform::xml::LoadDocumentFromBytes(c.bytes.data(), c.bytes.size(), &fromBytes),
                  c.loads ? S_OK : S_FALSE);
        if (fromBytes) fromBytes->Release();
    }
    document->Release();
}

TEST(DomDocumentTest, DocumentFromBytes) {
    IDispatch* document = nullptr;
    // 9 is the length of "<r>ok</r>".
    ASSERT_EQ(platform::xml::LoadDocumentFromBytes("<r>ok</r>", 9, &document), S_OK);
    Value root;
    Get(document, u"documentElement", &root);
    EXPECT_EQ(Text(root.Object(), u"text"), u"ok");
    document->Release();
    EXPECT_EQ(platform::xml::LoadDocumentFromBytes("not xml", 7, &document), S_FALSE);
    // On failure the output is set to null.
    EXPECT_EQ(document, nullptr);
}

} // namespace

namespace {

// Counts the changes it hears.
struct Watcher : platform::xml::DomWatcher {
    // The node passed in is ignored; only the number of calls is kept.
    void OnDomChanged(IDispatch*) override { ++changes; }
    int changes = 0;
};

// The variant borrows the caller's reference and is not cleared, so no release happens here.
HRESULT CallNode(IDispatch* object, const char16_t* name, IDispatch* node, Value* out) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_DISPATCH;
    a.pdispVal = node;
    return Call(object, name, DISPATCH_METHOD, out, &a, 1);
}

HRESULT PutText(IDispatch* object, const char16_t* name, const char16_t* text) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(text);
    Value none;
    // A put passes its value as a positional argument, and the result is discarded.
    HRESULT hr = Call(object, name, DISPATCH_PROPERTYPUT, &none, &a, 1);
    VariantClear(&a);
    return hr;
}

// What the thread's error object says, taken from it.
std::u16string TakeErrorText() {
    // GetErrorInfo hands over the thread's error object and clears it, so a second call finds
    // nothing.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::u16string out = text ? std::u16string(text, SysStringLen(text)) : u"";
    SysFreeString(text);
    return out;
}

// Elements a script appends nest no deeper than a loaded document may (256 levels, the root element
// being one), however the tree is built; a 100,000-element chain took 12 s to build and went on.
TEST(DomDocumentTest, AppendsNestNoDeeperThanALoadAllows) {
    auto nested = [](int levels) {
        std::string bytes;
        for (int i = 0; i < levels; i++)
            bytes += "<e>";
        bytes += "text";
        for (int i = 0; i < levels; i++)
            bytes += "</e>";
        return bytes;
    };
    {
        IXMLDOMDocument* loaded = NewDocument();
        // 256 levels load and 257 do not: the bound counts the root element as one level.
        EXPECT_TRUE(Load(loaded, nested(256)));
        EXPECT_FALSE(Load(loaded, nested(257)));
        loaded->Release();
    }
    struct Road {
        const char* name;
        int depthOfTarget; // levels of the element appended under, when it is in the document
        int branch;        // levels of the branch appended
        bool fits;
    };
    // Traced: 256+1 = 257 fails, 255+1 = 256 fits, 56+200 = 256 fits, 57+200 = 257 fails.
    const Road roads[] = {
        {"a new element under the deepest loaded one", 256, 1, false},
        {"a new element one level above it", 255, 1, true},
        {"a branch that reaches the bound", 56, 200, true},
        {"a branch one level deeper", 57, 200, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        IXMLDOMDocument* document = NewDocument();
        ASSERT_TRUE(Load(document, nested(road.depthOfTarget)));
        Value target;
        // The root element is level one; each pass below goes one level deeper.
        CallText(document, u"selectSingleNode", u"/e", &target);
        for (int i = 1; i < road.depthOfTarget; i++) {
            Value inner;
            CallText(target.Object(), u"selectSingleNode", u"e", &inner);
            // The deeper node moves into target; the one it replaces is cleared when inner leaves
            // scope.
            std::swap(target.v, inner.v);
        }
        // The branch is built bottom up, each level taking the one made before it.
        Value branch;
        CallText(document, u"createElement", u"b", &branch);
        for (int i = 1; i < road.branch; i++) {
            Value upper, none;
            CallText(document, u"createElement", u"b", &upper);
            // These appends happen outside the document at a depth of at most 200, so every one
            // must succeed.
            ASSERT_EQ(CallNode(upper.Object(), u"appendChild", branch.Object(), &none), S_OK);
            std::swap(branch.v, upper.v);
        }
        Value none;
        const HRESULT hr = CallNode(target.Object(), u"appendChild", branch.Object(), &none);
        EXPECT_EQ(SUCCEEDED(hr), road.fits);
        if (!road.fits) {
            // The error text is taken from the thread's error object.
            EXPECT_EQ(TakeErrorText(), u"Elements nested too deeply (more than 256 levels)");
        }
        document->Release();
    }

    // Chains grown outside the document by a script, at the bottom and at the top, stop at the bound
    // however long the script goes on.
    for (bool atTheTop : {false, true}) {
        SCOPED_TRACE(atTheTop ? "grown at the top" : "grown at the bottom");
        IXMLDOMDocument* document = NewDocument();
        Value end;
        CallText(document, u"createElement", u"c", &end);
        int appended = 0;
        // Of 100,000 attempts only 255 succeed: with the first element that makes 256 levels.
        for (int i = 0; i < 100000; i++) {
            Value made, none;
            CallText(document, u"createElement", u"c", &made);
            const HRESULT hr = atTheTop ? CallNode(made.Object(), u"appendChild", end.Object(), &none)
                                        : CallNode(end.Object(), u"appendChild", made.Object(), &none);
            // A refused append is skipped without a swap, so the chain stops at the bound.
            if (FAILED(hr)) continue;
            ++appended;
            std::swap(end.v, made.v);
        }
        EXPECT_EQ(appended, 255);
        document->Release();
    }
}

// Elements change through attributes, children and their text; watchers hear each change, and the
// nodes that left the tree, or whose text was replaced, stay readable.
TEST(DomDocumentTest, ElementsChangeAndWatchersHearIt) {
    IXMLDOMDocument* document = NewDocument();
    ASSERT_TRUE(Load(document, kMessages));
    Value root;
    Get(document, u"documentElement", &root);
    Watcher watcher;
    ASSERT_TRUE(platform::xml::WatchTree(root.Object(), &watcher));
    Watcher onDocument;
    // Watched once and stopped at once, so onDocument hears nothing until it watches again.
    EXPECT_TRUE(platform::xml::WatchTree(document, &onDocument)) << "a document is watched as its nodes are";
    platform::xml::StopWatching(&onDocument);
    IStream* stream = StreamOf("x");
    // A stream is not a DOM object, so it cannot be watched.
    EXPECT_FALSE(platform::xml::WatchTree(stream, &onDocument)) << "not ours";
    stream->Release();

    // setAttribute: a new one and a changed one.
    Value first, none;
    CallText(root.Object(), u"selectSingleNode", u"message", &first);
    // IDispatch takes arguments last first, so args[1] holds the first parameter.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR; // the name comes first
    args[1].bstrVal = SysAllocString(u"unread");
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(u"false");
    EXPECT_EQ(Call(first.Object(), u"setAttribute", DISPATCH_METHOD, &none, args, 2), S_OK);
    VariantClear(&args[1]);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(u"1 bad name");
    // The bad name is refused, and the refusal is not heard as a change.
    EXPECT_EQ(Call(first.Object(), u"setAttribute", DISPATCH_METHOD, &none, args, 2), E_INVALIDARG);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    Value unread;
    CallText(first.Object(), u"getAttribute", u"unread", &unread);
    EXPECT_EQ(unread.Text(), u"false");
    EXPECT_EQ(watcher.changes, 1);

    // Text written replaces the children, which stay readable loose.
    Value from;
    // The text node is held before the text is replaced.
    CallText(first.Object(), u"selectSingleNode", u"from/text()", &from);
    ASSERT_NE(from.Object(), nullptr);
    ASSERT_EQ(PutText(first.Object(), u"text", u"Снова"), S_OK);
    EXPECT_EQ(Text(first.Object(), u"xml"), u"<message id=\"1\" unread=\"false\">Снова</message>");
    // The replaced text node, out of the tree, still reads its old text.
    EXPECT_EQ(Text(from.Object(), u"text"), u"Борис");
    EXPECT_EQ(watcher.changes, 2);

    // appendChild of a new element and of one already in the tree (it moves); removeChild.
    Value made, appended;
    CallText(document, u"createElement", u"message", &made);
    ASSERT_EQ(CallNode(root.Object(), u"appendChild", made.Object(), &appended), S_OK);
    ASSERT_EQ(PutText(made.Object(), u"text", u"new"), S_OK);
    Value count;
    CallText(root.Object(), u"selectNodes", u"message", &count);
    Value length;
    Get(count.Object(), u"length", &length);
    EXPECT_EQ(length.Number(), 3);
    Value removed;
    ASSERT_EQ(CallNode(root.Object(), u"removeChild", first.Object(), &removed), S_OK);
    EXPECT_EQ(Text(first.Object(), u"text"), u"Снова") << "a removed node stays usable";
    // Traced: the appendChild is change 3, the text put 4 (made is now in the tree), removeChild
    // 5.
    EXPECT_EQ(watcher.changes, 5);

    // Refused: a node into itself or its own child, a text node, a node of another document, a
    // child that is not the parent's.
    Value text, other, stranger;
    CallText(root.Object(), u"selectSingleNode", u"message/from", &stranger);
    Get(stranger.Object(), u"firstChild", &text);
    // made is root's child, so appending root under it would make a cycle.
    EXPECT_EQ(CallNode(made.Object(), u"appendChild", root.Object(), &none), E_INVALIDARG);
    EXPECT_EQ(CallNode(made.Object(), u"appendChild", made.Object(), &none), E_INVALIDARG);
    EXPECT_EQ(CallNode(made.Object(), u"appendChild", text.Object(), &none), E_INVALIDARG);
    // The text node is under from, not a child of root.
    EXPECT_EQ(CallNode(root.Object(), u"removeChild", text.Object(), &none), E_INVALIDARG);
    IXMLDOMDocument* second = NewDocument();
    CallText(second, u"createElement", u"x", &other);
    EXPECT_EQ(CallNode(root.Object(), u"appendChild", other.Object(), &none), E_INVALIDARG);
    // Refused calls change nothing, so the count stays at 5.
    EXPECT_EQ(watcher.changes, 5);

    // Put back what was removed: it is no longer loose, and the tree frees it once.
    Value back, out, under;
    ASSERT_EQ(CallNode(root.Object(), u"appendChild", first.Object(), &back), S_OK);
    ASSERT_EQ(CallNode(root.Object(), u"removeChild", first.Object(), &out), S_OK);
    ASSERT_EQ(CallNode(made.Object(), u"appendChild", first.Object(), &under), S_OK);
    platform::xml::StopWatching(&watcher);
    ASSERT_EQ(PutText(made.Object(), u"text", u"quiet"), S_OK);
    // The append is 6, the removal 7, the append under made 8; after StopWatching the put is not
    // heard.
    EXPECT_EQ(watcher.changes, 8);

    // A document that loads again takes its watchers to the new tree.
    ASSERT_TRUE(platform::xml::WatchTree(root.Object(), &onDocument));
    ASSERT_TRUE(Load(document, "<inbox/>"));
    // The load itself is heard as one change.
    EXPECT_EQ(onDocument.changes, 1);
    Value fresh;
    Get(document, u"documentElement", &fresh);
    ASSERT_EQ(PutText(fresh.Object(), u"text", u"new tree"), S_OK);
    ASSERT_EQ(PutText(made.Object(), u"text", u"old tree"), S_OK);
    // The put on the new tree is heard; made belongs to the old tree, so its put is not.
    EXPECT_EQ(onDocument.changes, 2);
    platform::xml::StopWatching(&onDocument);
    second->Release();
    document->Release();
}

} // namespace
