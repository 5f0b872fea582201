// Bindings whose source is a DOM document that a script made: a list shows the nodes the path
// selects and follows every change of them, a single value shows the first node's text, and values
// written on the boxes go back into the nodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/dom_document.h"
#include "platform/crt/wide.h"
#include "platform/shell/path_map.h"
#include "platform/xml/dom_document.h"
#include "runtime/ref_ptr.h"
#include "runtime/stream.h"
#include "runtime/stream_adapter.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/application.h"
#include "toolkit/script/shell.h"

namespace {

// A DOM member by name: a read, a method with arguments (first first) or a write of `text`.
struct Dom {
    static VARIANT Text(const char16_t* text) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
        return v;
    }
    static VARIANT Node(IDispatch* node) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = node;
        node->AddRef();
        return v;
    }
    // The object the member answers (a new reference), or null.
    static IDispatch* Call(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args = {}) {
        DISPID id = 0;
        auto* text = const_cast<LPOLESTR>(name);
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
        // IDispatch expects arguments last first, so the list given first first is reversed:
        // setAttribute("id", "3") goes out as {"3", "id"}.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID named = DISPID_PROPERTYPUT;
        // A property write must name its single argument DISPID_PROPERTYPUT; methods and reads
        // pass no named arguments.
        DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, UINT(reversed.size()),
                          flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(object->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr), S_OK) << "calling";
        // Only the caller's variants are cleared, not the reversed copies, which are shallow
        // copies of the same values, so each string or reference is freed once.
        for (VARIANT& v : args)
            VariantClear(&v);
        IDispatch* out = nullptr;
        // Only an object result is handed back, through QueryInterface, which adds the caller's
        // reference; a string, empty or void result gives null and is cleared.
        if ((result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) && result.punkVal)
            result.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out));
        VariantClear(&result);
        return out;
    }
    // Call's reference is held in a RefPtr; a path that matches nothing gives a null one.
    static NUBO::RefPtr<IDispatch> Select(IDispatch* from, const char16_t* path) {
        return NUBO::RefPtr<IDispatch>(Call(from, u"selectSingleNode", DISPATCH_METHOD, {Text(path)}));
    }
    static void SetText(IDispatch* node, const char16_t* text) {
        // A text write answers nothing, but any object it did return is released so no reference
        // leaks.
        IDispatch* none = Call(node, u"text", DISPATCH_PROPERTYPUT, {Text(text)});
        if (none) none->Release();
    }
    // Unlike Call, neither lookup nor invoke is checked; any result that is not a string reads as
    // "?".
    static std::string Read(IDispatch* node, const char16_t* name) {
        DISPID id = 0;
        auto* text = const_cast<LPOLESTR>(name);
        node->GetIDsOfNames(IID_NULL, &text, 1, 0, &id);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        node->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        std::string out =
            result.vt == VT_BSTR ? platform::Utf8FromWide(result.bstrVal, SysStringLen(result.bstrVal)) : "?";
        VariantClear(&result);
        return out;
    }
};

class XmlBindingTest : public ::testing::Test {
protected:
    // The application starts before the document is made; the folder is per process by pid; the
    // sample inbox has an owner attribute, two messages and an empty note that the path "message"
    // does not select.
    void SetUp() override {
        app = new oxApplication();
        app->AddRef();
        ASSERT_EQ(app->Init(), 1);
        folder = std::filesystem::temp_directory_path() / ("tandu-xml-binding-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        NUBO::XObject* made = nullptr;
        ASSERT_EQ(CreateXDomDocument(&made), 0);
        document = NUBO::RefPtr<XDomDocument>(static_cast<XDomDocument*>(made));
        ASSERT_EQ(Load("<inbox owner=\"Anna\"><message id=\"1\"><from>Boris</from></message>"
                       "<message id=\"2\"><from>Vera</from></message><note/></inbox>"),
                  0);
    }
    // The scene closes first, then the document is dropped, before the application shuts down and
    // the folder goes.
    void TearDown() override {
        if (scene) scene->Close(true);
        document = NUBO::RefPtr<XDomDocument>();
        app->Shutdown();
        app->Release();
        std::filesystem::remove_all(folder);
    }
    // The stream is rewound after writing so the document reads the XML from its start; answers
    // the document's Load result, 0 on success, or -1 when no stream could be made.
    int32_t Load(const std::string& xml) {
        NUBO::XStream* stream = nullptr;
        if (NUBO::XStream::Create(&stream) != 0) return -1;
        uint32_t written = 0;
        stream->Write(xml.data(), uint32_t(xml.size()), &written);
        stream->Seek(0, 0);
        NUBO::XVariant value;
        NUBO::XStreamToVariant(&value, stream);
        stream->Release();
        return document->Load(&value, false);
    }
    // The markup is wrapped in a vbox root, written to s.box and opened by its device path; the
    // scene is kept for Box, Publish and TearDown, and may be null.
    oxScene* Open(const std::string& markup) {
        std::ofstream(folder / "s.box") << "<vbox xmlns=\"http://www.kestrum.com/weftly/box.xsd\">" << markup
                                        << "</vbox>";
        std::u16string path = platform::DevicePathFromHost((folder / "s.box").string());
        scene = app->GetShell()->GetRuntime()->OpenSceneSimple(path.c_str(), nullptr, nullptr, nullptr, nullptr, false);
        return scene;
    }
    // Stores the document in the scene's namespace, as `scene.inbox = document` does.
    void Publish() {
        NUBO::XVariant value(static_cast<NUBO::XObject*>(document.get()));
        scene->GetSceneObject()->SetPropertyByName(u"inbox", &value);
    }
    // Null when the scene has no box with that id.
    oxBox* Box(const char16_t* id) { return scene->GetBoxById(oxAtoms::Intern(id), false); }
    std::string Attr(oxBox* box, const char16_t* name) {
        // "(none)" for a missing box or attribute, so an absent value is told apart from an empty
        // one.
        const WCHAR* text = box ? box->GetAttribute(oxAtoms::Intern(name)) : nullptr;
        return text ? platform::Utf8FromWide(text, wcslen(text)) : "(none)";
    }
    // The rows of the list: "label/tag" each.
    std::string Rows() {
        std::string out;
        oxBox* list = Box(u"list");
        // A missing list gives no rows, so the result is empty.
        for (int i = 0; list && i < list->GetChildCount(); ++i) {
            oxBox* row = list->GetChildAt(i, false);
            // Rows are joined by commas, e.g. "Boris/1,Vera/2".
            out += (out.empty() ? "" : ",") + Attr(row, u"label") + "/" + Attr(row, u"tag");
        }
        return out;
    }
    NUBO::RefPtr<IDispatch> Root() {
        // The document element is the inbox root, so paths below are relative to it.
        return NUBO::RefPtr<IDispatch>(Dom::Call(document->Document(), u"documentElement", DISPATCH_PROPERTYGET));
    }

    oxApplication* app = nullptr;
    std::filesystem::path folder;
    NUBO::RefPtr<XDomDocument> document;
    // Null until Open; TearDown closes it only when set.
    oxScene* scene = nullptr;
};

TEST_F(XmlBindingTest, AListShowsTheSelectedNodesAndFollowsTheirChanges) {
    ASSERT_TRUE(Open("<vbox id=\"list\"><binding xmlSource=\"inbox\" path=\"message\">"
                     "<template><hbox label=\"{from}\" tag=\"{@id}\"/></template></binding></vbox>"));
    // Before Publish, "inbox" names no source, so the binding makes no rows.
    EXPECT_EQ(Rows(), "") << "nothing is named yet";
    Publish();
    EXPECT_EQ(Rows(), "Boris/1,Vera/2");

    NUBO::RefPtr<IDispatch> root = Root();
    Dom::SetText(Dom::Select(root.get(), u"message[@id='2']/from").get(), u"Галя");
    EXPECT_EQ(Rows(), "Boris/1,Галя/2") << "a changed text";

    IDispatch* made = Dom::Call(document->Document(), u"createElement", DISPATCH_METHOD, {Dom::Text(u"message")});
    ASSERT_NE(made, nullptr);
    IDispatch* none = Dom::Call(made, u"setAttribute", DISPATCH_METHOD, {Dom::Text(u"id"), Dom::Text(u"3")});
    // An element that was made but not yet appended is outside the tree and must not show as a
    // row.
    EXPECT_EQ(Rows(), "Boris/1,Галя/2") << "a node outside the tree is no row";
    IDispatch* appended = Dom::Call(root.get(), u"appendChild", DISPATCH_METHOD, {Dom::Node(made)});
    // The new message has an id but no from child, so its row has a tag and no label.
    EXPECT_EQ(Rows(), "Boris/1,Галя/2,(none)/3") << "an appended node: it has no sender";
    NUBO::RefPtr<IDispatch> first = Dom::Select(root.get(), u"message[@id='1']");
    IDispatch* removed = Dom::Call(root.get(), u"removeChild", DISPATCH_METHOD, {Dom::Node(first.get())});
    EXPECT_EQ(Rows(), "Галя/2,(none)/3") << "a removed node";
    // These came from Call as raw references; root and first are held by RefPtrs and are not
    // released here.
    for (IDispatch* d : {none, appended, removed, made})
        if (d) d->Release();

    // A row box's value goes back into its node.
    oxBox* list = Box(u"list");
    // After message 1 was removed, row 0 is message 2; its label is bound to {from}, so the write
    // is expected to land in that node's text.
    list->GetChildAt(0, false)->SetAttribute(oxAtoms::Intern(u"label"), u"Дина", true, false);
    EXPECT_EQ(Dom::Read(Dom::Select(root.get(), u"message[@id='2']/from").get(), u"text"), "Дина");
    EXPECT_EQ(Rows(), "Дина/2,(none)/3");

    // The document loads anew: the list shows the new one, an empty one after a failed load, and
    // follows the next.
    ASSERT_EQ(Load("<inbox><message id=\"9\"><from>Ян</from></message></inbox>"), 0);
    EXPECT_EQ(Rows(), "Ян/9");
    // Malformed XML fails to load and the list is expected to empty rather than keep the old rows.
    EXPECT_NE(Load("<inbox><unclosed></inbox>"), 0);
    EXPECT_EQ(Rows(), "");
    ASSERT_EQ(Load("<inbox><message id=\"10\"/></inbox>"), 0);
    EXPECT_EQ(Rows(), "(none)/10");
}

// A list filled, emptied or edited one node at a time makes a row box only for a row that came:
// each change of the tree used to make every row box anew (2,000 rows took 20 s to fill).
TEST_F(XmlBindingTest, ChangingOneNodeAtATimeMakesBoxesOnlyForRowsThatCame) {
    // Each road runs its step this many times.
    constexpr int kRows = 200;
    ASSERT_TRUE(Open("<vbox id=\"list\"><binding xmlSource=\"inbox\" path=\"item\">"
                     "<template><hbox label=\"{@n}\"/></template></binding></vbox>"));
    ASSERT_EQ(Load("<inbox/>"), 0);
    Publish();
    NUBO::RefPtr<IDispatch> root = Root();
    std::vector<NUBO::RefPtr<IDispatch>> items;
    auto set = [](IDispatch* node, const char16_t* value) {
        IDispatch* none = Dom::Call(node, u"setAttribute", DISPATCH_METHOD, {Dom::Text(u"n"), Dom::Text(value)});
        if (none) none->Release();
    };
    // A road is one way of changing the tree: its per-index step, how many new row boxes it may
    // make, and the expected tail of Rows.
    struct Road {
        const char* name;
        std::function<void(int i)> step;
        int boxesMade;
        std::string rowsAfter; // of the last three
    };
    const Road roads[] = {
        {"filled",
         [&](int i) {
             NUBO::RefPtr<IDispatch> made(
                 Dom::Call(document->Document(), u"createElement", DISPATCH_METHOD, {Dom::Text(u"item")}));
             set(made.get(), std::u16string(1, char16_t(u'a' + i % 26)).c_str());
             IDispatch* appended = Dom::Call(root.get(), u"appendChild", DISPATCH_METHOD, {Dom::Node(made.get())});
             if (appended) appended->Release();
             items.push_back(made);
         },
         kRows, "p/(none),q/(none),r/(none)"},
        {"edited", [&](int i) { set(items[size_t(i)].get(), u"z"); }, 0, "z/(none),z/(none),z/(none)"},
        {"emptied from the front",
         [&](int i) {
             // Stops three short, so items 197 to 199 stay and the tail still reads three "z"
             // rows.
             if (i >= kRows - 3) return;
             IDispatch* removed =
                 Dom::Call(root.get(), u"removeChild", DISPATCH_METHOD, {Dom::Node(items[size_t(i)].get())});
             if (removed) removed->Release();
         },
         0, "z/(none),z/(none),z/(none)"},
    };
    // Every box seen is held, so that a box made anew is never one at an old address.
    std::set<oxBox*> seen;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        size_t made = 0;
        for (int i = 0; i < kRows; ++i) {
            road.step(i);
            oxBox* list = Box(u"list");
            for (int b = 0; list && b < list->GetChildCount(); ++b) {
                oxBox* row = list->GetChildAt(b, false);
                // insert succeeds only for a pointer not yet seen; the AddRef keeps that box alive
                // so no new box can reuse its address and be miscounted as old.
                if (seen.insert(row).second) {
                    row->AddRef();
                    ++made;
                }
            }
        }
        // made counts new boxes over all 200 steps of the road.
        EXPECT_EQ(made, size_t(road.boxesMade));
        const std::string rows = Rows();
        // Only the last rowsAfter.size() characters are compared; min keeps substr in range when
        // Rows is shorter.
        EXPECT_EQ(rows.substr(rows.size() - std::min(rows.size(), road.rowsAfter.size())), road.rowsAfter);
    }
    // Drops the references taken when each box was first seen.
    for (oxBox* box : seen)
        box->Release();
}

TEST_F(XmlBindingTest, ASingleValueIsTheFirstNodesTextBothWays) {
    // "@owner" selects the root's owner attribute; "nothing" selects no node, which must leave
    // title unset.
    ASSERT_TRUE(Open("<box id=\"owner\"><binding xmlSource=\"inbox\" path=\"@owner\" targetProperty=\"title\"/></box>"
                     "<box id=\"missing\"><binding xmlSource=\"inbox\" path=\"nothing\" targetProperty=\"title\"/>"
                     "</box>"));
    Publish();
    EXPECT_EQ(Attr(Box(u"owner"), u"title"), "Anna");
    EXPECT_EQ(Attr(Box(u"missing"), u"title"), "(none)") << "no node: an empty value";
    NUBO::RefPtr<IDispatch> root = Root();
    // A change to the attribute node in the tree is expected to reach the bound title.
    IDispatch* none = Dom::Call(root.get(), u"setAttribute", DISPATCH_METHOD, {Dom::Text(u"owner"), Dom::Text(u"Ира")});
    EXPECT_EQ(Attr(Box(u"owner"), u"title"), "Ира");
    // Writing the box's title goes the other way, into the attribute's text, read back through the
    // DOM.
    Box(u"owner")->SetAttribute(oxAtoms::Intern(u"title"), u"Лев", true, false);
    EXPECT_EQ(Dom::Read(Dom::Select(root.get(), u"@owner").get(), u"text"), "Лев");
    // The reference setAttribute may have returned is released last.
    if (none) none->Release();
}

} // namespace
