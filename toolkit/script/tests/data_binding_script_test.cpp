// DataBinding, Selection and SelectionData from scene scripts, over the data sources of script
// objects, arrays, live arrays and script-implemented tables.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/backend/headless.h"
#include "runtime/ref_ptr.h"
#include "runtime/script_constructors.h"
#include "toolkit/binding/binding_element.h"
#include "toolkit/binding/data_selection_model.h"
#include "toolkit/binding/row_tree.h"
#include "toolkit/core/box.h"
#include "toolkit/scene/runtime.h"
#include "toolkit/scene/scene.h"
#include "toolkit/script/shell.h"
#include "toolkit/script/tests/script_api_fixture.h"
#include "toolkit/script/tests/windowed_app_test.h"
#include "toolkit/scripthost/script_context.h"
#include "toolkit/scripthost/script_object_cache.h"
#include "toolkit/widgets/select_box.h"

namespace script_api_test {
namespace {

// Fixture for every test in this namespace: scripts get `new liveArray()` and `new xArray()`, the
// scene from bound_list.box is open under the context name "bound", and its script has `sc` for
// the scene object and `$(id)` as a shorthand for `sc.getBoxById(id)`.
class DataScriptTest : public ScriptApiTest {
protected:
    // The base SetUp runs first, because `shell()` and `Open` below come from it; if an ASSERT
    // here fails, gtest returns from SetUp and skips the test body.
    void SetUp() override {
        ScriptApiTest::SetUp();
        // Each pair joins a script-visible name to a factory that writes a new constructor object
        // into its out parameter; registering it under that name is what lets scene scripts write
        // `new liveArray()`.
        for (auto [name, make] : {std::pair{u"liveArray", &NUBO::CreateLiveArrayConstructor},
                                  std::pair{u"xArray", &NUBO::CreateXArrayConstructor}}) {
            NUBO::XObject* constructor = nullptr;
            // A zero result from the factory and from AddNamedObject is taken as success; any
            // other value stops SetUp.
            ASSERT_EQ(make(&constructor), 0);
            ASSERT_EQ(shell()->AddNamedObject(NUBO::TWString(name), constructor), 0);
            // The test drops the reference the factory handed it, once the shell has been given
            // the constructor.
            constructor->Release();
        }
        // Every test starts from a freshly opened scene, so attribute values such as the source
        // label and bindings made by script never carry over from one test to the next.
        scene = Open("bound_list.box", "bound");
        ASSERT_NE(scene, nullptr);
        // The scene's context name is the global through which script reaches the scene, so `sc`
        // here is this scene's object; the helper `$` is what every expression in the cases below
        // relies on.
        ASSERT_TRUE(Run(scene, "var sc = " + Utf8(scene->GetContextName().GetString()) +
                                   ".scene; function $(id) { return sc.getBoxById(id); }"));
    }
    oxBox* Box(const char* id) const {
        // Each byte is widened to one char16_t, so this lookup only works for plain ASCII ids.
        std::u16string wide(id, id + strlen(id));
        return scene->GetBoxById(oxAtoms::Intern(wide.c_str()), false);
    }
    // Five people in a live array, shown by the bound lists; `list` is the bound select box.
    bool ShowPeople() {
        // The items have ids p0 to p4 and names N0 to N4, so before any insertion row i holds id
        // 'p' + i. The script variable `list` is the select box `pick`, not the box with id `list`
        // that the C++ `Box("list")` finds.
        return Run(scene, "var people = new liveArray();"
                          "for (var i = 0; i < 5; i++) people.addValue({id: 'p' + i, name: 'N' + i});"
                          "sc.people = people; var list = $('pick');");
    }
    // Stays null until SetUp opens the scene.
    oxScene* scene = nullptr;
};

// The binding is fetched by id, set up field by field from script, and connected. The cases then
// run in order on that one binding, and each case leaves its changes for the next. For example,
// `sideways` is stored and read back as set, so the next case puts `twoWay` back before changing
// the source.
TEST_F(DataScriptTest, ABindingMadeByScriptConnectsAndFollowsItsSettings) {
    ASSERT_TRUE(Run(scene, "var b = $('dst').getDataBinding('title');"
                           "b.elementSourceId = 'src'; b.path = 'label'; b.targetProperty = 'title'; b.connect();"));
    // Expected results are written as "type:value" as `Call` renders them; a call that fails is
    // written as "error:" plus the code it returned.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"$('dst').hasDataBinding('title')", "boolean:true"},
        {"$('dst').createDataBinding('title', 0)", "null"},
        {"$('dst').getAttribute('title')", "string:one"},
        {"b.bindType", "number:1"},
        {"b.elementSourceId", "string:src"},
        {"b.collectionSourceId", "string:"},
        {"b.objectSourceId", "undefined"},
        {"b.targetProperty", "string:title"},
        {"b.bindMethod", "string:twoWay"},
        {"b.updateMethod", "string:onDataChanged"},
        {"b.replicationMethod", "string:full"},
        {"b.target === $('dst')", "boolean:true"},
        {"b.elementSource === $('src')", "boolean:true"},
        {"(b.objectSourceId = 'x', b.elementSourceId)", "string:src"},
        {"(b.bindMethod = 'sideways', b.bindMethod)", "string:sideways"},
        {"(b.bindMethod = 'twoWay', $('src').setAttribute('label', 'two'), $('dst').getAttribute('title'))",
         "string:two"},
        {"$('dst').bindings.count", "number:1"},
        {"$('dst').getBindingById('none')", "null"},
        {"b.validate()", "boolean:false"},
        {"(b.defer = true, $('dst').setAttribute('title', 'held'), b.update(false), $('src').getAttribute('label'))",
         "string:two"},
        {"(b.defer = false, b.update(false), $('src').getAttribute('label'))", "string:held"},
        {"(b.disconnect(), $('src').setAttribute('label', 'three'), $('dst').getAttribute('title'))", "string:held"},
        {"b.update()", "error:8002000e"},
    };
    // EXPECT lets later cases run after one fails, and the streamed expression names the case that
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;
}

// The validator is a script expression evaluated on `validate()`, with `shell.currentData` holding
// the value under test; the regular expression accepts only a run of digits.
TEST_F(DataScriptTest, AValidatorThatRefusesMarksTheTarget) {
    ASSERT_TRUE(Run(scene, "function digits() { return /^[0-9]+$/.test(shell.currentData); }"
                           "var b = $('dst').getDataBinding('v'); b.elementSource = $('src'); b.path = 'label';"
                           "b.targetProperty = 'title'; b.validator = 'digits()'; b.connect();"));
    // The target's title starts as the source label, which is not made of digits, so validation
    // refuses it and sets `invalidData` to "true" on the target.
    EXPECT_EQ(Call(scene, "b.validate()"), "boolean:false");
    EXPECT_EQ(Call(scene, "$('dst').getAttribute('invalidData')"), "string:true");
    // Once the title is made of digits, validation passes, and the two-way binding has carried
    // "42" back to the source label.
    EXPECT_EQ(Call(scene, "($('dst').setAttribute('title', '42'), b.validate())"), "boolean:true");
    EXPECT_EQ(Call(scene, "$('src').getAttribute('label')"), "string:42");
}

// The script keeps its wrapper `b` while the box that owns the binding is destroyed under it.
TEST_F(DataScriptTest, AWrapperWhoseBindingWentAnswersWithoutEffect) {
    ASSERT_TRUE(Run(scene, "var b = $('dst').getDataBinding('gone');"));
    oxBox* dst = Box("dst");
    oxBox* parent = dst->GetParent();
    // The box is detached from its parent first, and the detached box is what DestroyBox is given.
    scene->DestroyBox(parent->RemoveChild(dst, false));
    // Reading a property through the orphaned wrapper returns an error result, while the method
    // calls below return undefined without raising one.
    EXPECT_EQ(Call(scene, "b.bindType"), "error:80004005");
    EXPECT_EQ(Call(scene, "b.connect()"), "undefined");
    EXPECT_EQ(Call(scene, "b.validate()"), "undefined");
}

// The box `list` is bound to `sc.people`, so assigning the live array fills it with one child per
// item.
TEST_F(DataScriptTest, ALiveArrayFilledFromScriptReachesTheListAndItsSelection) {
    ASSERT_TRUE(ShowPeople());
    oxBox* list = Box("list");
    ASSERT_EQ(list->GetChildCount(), 5);
    // Replacing item 2 rebuilds only what shows that item: the label follows the new name, and the
    // row's `data.value` is the new object.
    ASSERT_TRUE(Run(scene, "people.setValue(2, {id: 'p2', name: 'changed'});"));
    EXPECT_EQ(Call(scene, "$('list').getChildAt(2).getAttribute('label')"), "string:changed");
    EXPECT_EQ(Call(scene, "$('list').getChildAt(2).data.value.name"), "string:changed");
    EXPECT_EQ(Call(scene, "$('list').getChildAt(2).data.collection === people"), "boolean:true");
    // A box outside any collection binding has no `data` at all.
    EXPECT_EQ(Call(scene, "$('root').data"), "undefined");

    // The list's selection as scripts see it.
    auto* binding = static_cast<oxBindingElement*>(list->GetDataBindingAt(0));
    // The binding's row tree owns the data selection model; the model is cast to its base class to
    // ask the script object cache for the Selection object that scripts see.
    oxDataSelectionModel* model = binding->GetRowTree()->GetSelectionModel(true);
    NUBO::XObject* raw = nullptr;
    // On success, `raw` holds a reference for the caller, which the test releases once the object
    // has been wrapped in the variant.
    ASSERT_TRUE(runtime()->GetScriptObjectCache()->GetSelectionObject(static_cast<oxSelectionModel*>(model), &raw));
    NUBO::XVariant selection(raw);
    raw->Release();
    // Publishing the object as a property of the scene object is what makes it reachable as
    // `sc.selection`.
    scene->GetSceneObject()->SetPropertyByName(u"selection", &selection);
    // The cases run in order on one selection. Row 3 and then row 1 are selected; inserting an
    // item at index 0 moves them to rows 4 and 2, so selectionIndex reads 2. Unselecting row 2
    // leaves row 4, and p0, now at row 1, can be selected by its data. Each read of
    // `firstSelectedData` builds a new object, which is why `===` between two reads is false.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"sc.selection.select(3)", "boolean:true"},
        {"sc.selection.select(-1)", "boolean:false"},
        {"sc.selection.selectionIndex", "number:3"},
        {"sc.selection.rowCount", "number:1"},
        {"sc.selection.firstSelectedData.value", "string:p3"},
        {"sc.selection.firstSelectedData === sc.selection.firstSelectedData", "boolean:false"},
        {"sc.selection.firstSelectedData.collection === people", "boolean:true"},
        {"sc.selection.nextSelectedRow", "number:-1"},
        {"sc.selection.selectState(-1, true)", "boolean:true"},
        {"(sc.selection.selectRow(1), sc.selection.rowCount)", "number:2"},
        {"(people.insertValueAtIndex({id: 'new', name: 'new'}, 0), sc.selection.selectionIndex)", "number:2"},
        {"(sc.selection.unselectRow(2), sc.selection.selectionIndex)", "number:4"},
        {"sc.selection.selectData('p0', people)", "boolean:true"},
        {"sc.selection.selectionIndex", "number:1"},
        {"sc.selection.unselectData('p0', {})", "boolean:false"},
        {"sc.selection.unselectData('p0', people)", "boolean:true"},
        {"(sc.selection.clear(), sc.selection.rowCount)", "number:0"},
        {"sc.selection.firstSelectedData", "null"},
        {"sc.selection.select()", "error:8002000e"},
    };
    // Runs every case in order; the streamed expression names a case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;

    // The list goes, and with it its selection model: the Selection object answers without one.
    EXPECT_EQ(Call(scene, "$('list').scrollToRow(4)"), "undefined");
    // Destroying the list also takes its selection model, but `sc.selection` still holds the
    // script object.
    oxBox* parent = list->GetParent();
    scene->DestroyBox(parent->RemoveChild(list, false));
    // Without a model, the methods return fixed answers (false, true, or null) and raise no error,
    // while `rowCount` and `selectionIndex` return an error result.
    const struct {
        const char* expression;
        const char* expected;
    } gone[] = {
        {"sc.selection.select(1)", "boolean:false"},
        {"sc.selection.selectState(1, true)", "boolean:true"},
        {"sc.selection.selectData('p1', people)", "boolean:false"},
        {"sc.selection.firstSelectedData", "null"},
        {"sc.selection.rowCount", "error:80004005"},
        {"sc.selection.selectionIndex", "error:80004005"},
    };
    // Runs every case in order; the streamed expression names a case that fails.
    for (const auto& c : gone)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;
}

// A select box whose rows a collection binding makes holds the binding's data selection model:
// its rows are selected by data, and its cursor is a data row that follows its data.
TEST_F(DataScriptTest, ABoundSelectBoxSelectsItsRowsByData) {
    ASSERT_TRUE(ShowPeople());
    // The list's modes carry over to the model that takes its place, and later changes reach it.
    auto* pick = dynamic_cast<oxSelectBox*>(Box("pick"));
    ASSERT_NE(pick, nullptr);
    auto* model = dynamic_cast<oxDataSelectionModel*>(pick->GetSelectionModel());
    ASSERT_NE(model, nullptr);
    // The multiple mode was set on the select box in the scene file, and the data model took it
    // over when it replaced the plain model.
    EXPECT_EQ(model->GetSelectMode(), uint32_t(kModeSelectMultiple));
    // A mode set on the box after the swap is passed on to the model.
    pick->SetCursorMode(kModeCursorWrap);
    EXPECT_EQ(model->GetCursorMode(), uint32_t(kModeCursorWrap));
    // Only rows 0 to 4 exist, so under the wrap mode a cursor index of 5 wraps to 0. Selecting by
    // index 4 leaves one selected row, holding p4. Inserting an item at index 0 then moves both
    // the selection and the cursor from 4 to 5. Selecting p0 by data, now at row 1, brings the
    // cursor to row 1.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"list.rowCount", "number:5"},
        {"(list.cursorIndex = 5, list.cursorIndex)", "number:0"}, // wraps
        {"list.selection.select(1)", "boolean:true"},
        {"list.selection.firstSelectedData.value", "string:p1"},
        {"list.selection.firstSelectedData.collection === people", "boolean:true"},
        {"list.selection.rowCount", "number:1"},
        {"list.selectedIndex", "number:1"},
        {"list.getBoxAtRow(1).selected && !list.getBoxAtRow(0).selected", "boolean:true"},
        {"list.selectedBox === list.getBoxAtRow(1)", "boolean:true"},
        // A multiple list's selection stays where it is when the cursor moves.
        {"(list.cursorIndex = 3, list.selection.firstSelectedData.value)", "string:p1"},
        {"list.getBoxAtRow(1).selected && !list.getBoxAtRow(3).selected", "boolean:true"},
        {"list.cursorBox === list.getBoxAtRow(3)", "boolean:true"},
        // Selecting by index selects that row alone and puts the cursor there.
        {"(list.selectedIndex = 4, list.value)", "string:p4"},
        {"list.selection.rowCount", "number:1"},
        // Rows inserted before the selection move it along.
        {"(people.insertValueAtIndex({id: 'new', name: 'new'}, 0), list.selectedIndex)", "number:5"},
        {"list.cursorIndex", "number:5"},
        {"list.selection.selectData('p0', people)", "boolean:true"},
        {"list.cursorIndex", "number:1"},
        {"list.selection.selectData('p0', {})", "boolean:false"},
    };
    // Runs every case in order; the streamed expression names a case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;

    // The list goes while a script holds its selection and its collection still changes.
    ASSERT_TRUE(Run(scene, "var held = list.selection;"));
    scene->DestroyBox(pick->GetParent()->RemoveChild(pick, false));
    // The script variable `list` still refers to the destroyed box, and reading through it returns
    // an error result.
    EXPECT_EQ(Call(scene, "list.selectedIndex"), "error:80004005");
    // With no model, `held.select` raises no error and the live array keeps working: five items,
    // plus 'new' from the cases above, plus 'late', makes 7.
    EXPECT_EQ(Call(scene, "(held.select(1), people.insertValueAtIndex({id: 'late', name: 'late'}, 0), people.count)"),
              "number:7");
    // The model that could map data to rows is gone, so selecting by data fails.
    EXPECT_EQ(Call(scene, "held.selectData('p1', people)"), "boolean:false");
}

// The select mode means the same to a select box whether its rows are bound or written out: a
// multiple list holds several rows, a single one (the mode "current", the default) one row. Each
// step is noted as count/selectionIndex/cursorIndex/firstSelectedData.
TEST_F(DataScriptTest, BoundAndWrittenOutListsSelectAsTheirModeSays) {
    ASSERT_TRUE(ShowPeople());
    // `trace` selects row 0, adds row 2 with selectRow, then sets row 1 with selectState, and
    // notes the state after each step. A row that carries no data is noted as '-'.
    ASSERT_TRUE(Run(scene, "function trace(id) {"
                           "  var l = $(id), s = l.selection, out = [];"
                           "  function note(done) {"
                           "    var d = s.firstSelectedData;"
                           "    out.push(done + ':' + s.rowCount + '/' + s.selectionIndex + '/' + l.cursorIndex + '/' +"
                           "             (d ? d.value : '-'));"
                           "  }"
                           "  note(s.select(0)); s.selectRow(2); note('row'); note(s.selectState(1, true));"
                           "  return out.join(' ');"
                           "}"));
    // A multiple list keeps adding rows (1, 2, 3). A single or current list replaces its row, so
    // the count stays 1 while selectionIndex goes 0, 2, 1. Only the bound single and current lists
    // move the cursor with the selection; the written-out lists and the bound multiple `pick`
    // leave it at -1.
    const struct {
        const char* list;
        const char* expected;
    } cases[] = {
        {"pick", "true:1/0/-1/p0 row:2/0/-1/p0 true:3/0/-1/p0"},
        {"plainMultiple", "true:1/0/-1/- row:2/0/-1/- true:3/0/-1/-"},
        {"boundSingle", "true:1/0/0/p0 row:1/2/2/p2 true:1/1/1/p1"},
        {"plainSingle", "true:1/0/-1/- row:1/2/-1/- true:1/1/-1/-"},
        {"boundCurrent", "true:1/0/0/p0 row:1/2/2/p2 true:1/1/1/p1"},
        {"plainCurrent", "true:1/0/-1/- row:1/2/-1/- true:1/1/-1/-"},
    };
    // Builds `trace('<id>')` for each list and compares with "string:" plus the expected notes.
    for (const auto& c : cases)
        EXPECT_EQ(Call(scene, std::string("trace('") + c.list + "')"), std::string("string:") + c.expected) << c.list;
}

// The cases run in order. The cursor is set on p2 by its data. Two items inserted at 0 and 1 move
// it to row 4, and removing the item at 0 brings it to row 3, while `cursorData` still reads p2.
TEST_F(DataScriptTest, TheCursorDataOfABoundSelectBoxFollowsItsRow) {
    ASSERT_TRUE(ShowPeople());
    const struct {
        const char* expression;
        // `cursorData` is a new object on every read, like `firstSelectedData`; assigning an
        // object with `value` and `collection` moves the cursor to the row holding that value.
        // After the changes above p4 is at row 5, and assigning 7 leaves the cursor where it was.
        const char* expected;
    } cases[] = {
        {"list.cursorData", "null"},
        {"list.setCursorRowData('p2', people)", "boolean:true"},
        {"list.cursorIndex", "number:2"},
        {"list.cursorData.value", "string:p2"},
        {"list.cursorData.collection === people", "boolean:true"},
        {"list.cursorData === list.cursorData", "boolean:false"},
        {"list.cursorBox.value", "string:p2"},
        {"(people.insertValueAtIndex({id: 'a', name: 'A'}, 0), people.insertValueAtIndex({id: 'b', name: 'B'}, 1),"
         " list.cursorIndex)",
         "number:4"},
        {"list.cursorData.value", "string:p2"},
        {"list.cursorBox.value", "string:p2"},
        {"(people.removeValueAtIndex(0), list.cursorIndex)", "number:3"},
        // A value no row has leaves the cursor where it was.
        {"list.setCursorRowData('nobody', people)", "boolean:false"},
        {"list.cursorData.value", "string:p2"},
        // Written back as an object, as scripts read it.
        {"(list.cursorData = {value: 'p4', collection: people}, list.cursorIndex)", "number:5"},
        {"(list.cursorData = 7, list.cursorIndex)", "number:5"},
        {"(list.cursorData = {value: 'p0', collection: people}, list.cursorData.value)", "string:p0"},
        // A collection the list does not show resets the cursor data.
        {"list.setCursorRowData('p3', {})", "boolean:true"},
        {"list.cursorIndex", "number:-1"},
        {"list.cursorData", "null"},
    };
    // Runs every case in order; the streamed expression names a case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;

    // A collection that sorts itself and says the current row stays: the cursor finds its row.
    ASSERT_TRUE(Run(scene, "var sorted = {items: [{id: 'c'}, {id: 'a'}, {id: 'b'}], told: null,"
                           "  implementsProtocol: function (p) { return p == 'ee://kestrum/basics/simpleLiveArray'; },"
                           "  get count() { return this.items.length; },"
                           "  getValue: function (i) { return this.items[i]; },"
                           "  addListener: function (l) { this.told = l; },"
                           "  removeListener: function (l) { if (this.told === l) this.told = null; },"
                           "  sort: function () {"
                           "    this.items.sort(function (x, y) { return x.id < y.id ? -1 : 1; });"
                           "    this.told.onArrayModified(this, 5, -1, 0); } };"
                           "sc.people = sorted;"));
    // The cursor is put on 'c' at row 0. Sorting gives the order a, b, c, and the cursor follows
    // 'c' to row 2; the box at row 0 is no longer marked current.
    const struct {
        const char* expression;
        const char* expected;
    } sorting[] = {
        {"list.rowCount", "number:3"},
        {"list.setCursorRowData('c', sorted)", "boolean:true"},
        {"list.cursorIndex", "number:0"},
        {"(sorted.sort(), list.cursorIndex)", "number:2"},
        {"list.cursorData.value", "string:c"},
        {"list.cursorBox.value", "string:c"},
        {"list.getBoxAtRow(0).getAttribute('current')", "string:false"},
    };
    // Runs every case in order; the streamed expression names a case that fails.
    for (const auto& c : sorting)
        EXPECT_EQ(Call(scene, c.expression), c.expected) << c.expression;
}

TEST_F(DataScriptTest, TheSelectionOfASelectBoxAndADataGridIsTheirRows) {
    // A second scene, with its own context name "lists", holding the written-out select box `pick`
    // and the data grid `grid`; both are cast to oxSelectBox, and each is tested in turn.
    oxScene* lists = Open("select_list.box", "lists");
    ASSERT_NE(lists, nullptr);
    for (const char16_t* id : {u"pick", u"grid"}) {
        auto* box = dynamic_cast<oxSelectBox*>(lists->GetBoxById(oxAtoms::Find(id), false));
        ASSERT_NE(box, nullptr);
        NUBO::XObject* raw = nullptr;
        // Here the Selection object is built over the box's own model; no binding is involved.
        ASSERT_TRUE(runtime()->GetScriptObjectCache()->GetSelectionObject(box->GetSelectionModel(), &raw));
        NUBO::XVariant selection(raw);
        raw->Release();
        lists->GetSceneObject()->SetPropertyByName(u"selection", &selection);
        // `id` is compared by its text, so the grid can be given the multiple mode before its
        // cases run.
        const bool grid = id == std::u16string(u"grid");
        if (grid) box->SetSelectMode(kModeSelectMultiple);
        // For `pick`, the row the markup builds as selected gives a starting selectionIndex of 2;
        // the grid starts with none. Setting `selectionIndex` to a row that is already selected
        // leaves the count at 2, while a row that is not selected becomes the only one.
        // Written-out rows carry no data, so `firstSelectedData` is null and selecting by data
        // fails.
        const struct {
            const char* expression;
            const char* expected;
        } cases[] = {
            // The row built selected is its list's selection.
            {"sc.selection.selectionIndex", grid ? "number:-1" : "number:2"},
            {"(sc.selection.select(1), sc.selection.rowCount)", "number:1"},
            {"(sc.selection.selectRow(2), sc.selection.selectionIndex)", "number:1"},
            {"sc.selection.firstSelectedRow", "number:1"},
            {"sc.selection.nextSelectedRow", "number:2"},
            {"sc.selection.nextSelectedRow", "number:-1"},
            {"(sc.selection.selectState(0, true), sc.selection.rowCount)", "number:3"},
            {"(sc.selection.unselectRow(1), sc.selection.rowCount)", "number:2"},
            {"sc.selection.selectState(-1, false)", "boolean:true"},
            {"(sc.selection.selectionIndex = 2, sc.selection.rowCount)", "number:2"}, // already selected
            {"(sc.selection.selectionIndex = 3, sc.selection.rowCount)", "number:1"},
            {"sc.selection.firstSelectedData", "null"},
            {"sc.selection.selectData('a', null)", "boolean:false"},
            {"(sc.selection.clear(), sc.selection.selectionIndex)", "number:-1"},
        };
        // The lists scene has its own script context, so `sc` has to be defined there; it is set
        // again on each pass.
        ASSERT_TRUE(Run(lists, "var sc = " + Utf8(lists->GetContextName().GetString()) + ".scene;"));
        for (const auto& c : cases)
            EXPECT_EQ(Call(lists, c.expression), c.expected) << c.expression;
        // The box's own members over the same model.
        ASSERT_TRUE(Run(lists, "var list = sc.getBoxById('" + Utf8(id) + "');"));
        // `list.selection === sc.selection` holds because the cache returns one Selection object
        // per model. `sortColumn` reads back 0 after 2 is assigned. The row counts come from the
        // markup: 4 rows for `pick`, 3 for `grid`.
        const struct {
            const char* expression;
            const char* expected;
        } members[] = {
            {"list.rowCount", grid ? "number:3" : "number:4"},
            {"list.selection === sc.selection", "boolean:true"},
            {"(list.selectedIndex = 1, sc.selection.selectionIndex)", "number:1"},
            {"list.selectedBox === list.getBoxAtRow(1)", "boolean:true"},
            {"(list.cursorIndex = 2, list.cursorIndex)", "number:2"},
            {"list.cursorBox === list.getBoxAtRow(2)", "boolean:true"},
            {"list.getRowOfBox(list.getBoxAtRow(2))", "number:2"},
            {"list.getRowOfBox(5)", "number:-1"},
            {"list.getNextRowBox(list.getFirstRowBox()) === list.getBoxAtRow(1)", "boolean:true"},
            {"list.getBoxAtRow(9)", "null"},
            {"(list.sortColumn = 2, list.sortColumn)", "number:0"},
            {"(list.selectedBox = list.getBoxAtRow(0), list.selectedIndex)", "number:0"},
            // Only grid layouts delete single rows.
            {"(list.deleteItem(list.getBoxAtRow(0)), list.rowCount)", grid ? "number:3" : "number:4"},
            // Plain rows carry no data: setting the cursor data resets it, taking the cursor off.
            {"(list.cursorIndex = 1, list.setCursorRowData(1, null))", "boolean:true"},
            {"list.cursorIndex", "number:-1"},
            {"list.cursorData", "null"},
            {"(list.deleteAllItems(), list.rowCount)", "number:0"},
        };
        // Runs every case in order; the streamed expression names a case that fails.
        for (const auto& c : members)
            EXPECT_EQ(Call(lists, c.expression), c.expected) << c.expression;
        // The box goes and takes its model with it: the Selection answers without one.
        lists->DestroyBox(box->GetParent()->RemoveChild(box, false));
        // Once the box is destroyed along with its model, selecting through the held Selection
        // returns false and reading `rowCount` returns an error result.
        EXPECT_EQ(Call(lists, "sc.selection.select(1)"), "boolean:false");
        EXPECT_EQ(Call(lists, "sc.selection.rowCount"), "error:80004005");
    }
}

// `b` finds its object by the id 'person', which resolves through `sc.person`; `w` is handed the
// object itself. Its target `$width` binds the style width rather than an attribute, so '30px'
// reads back as the number 30.
TEST_F(DataScriptTest, APlainScriptObjectIsAnObjectSourceBothWays) {
    ASSERT_TRUE(Run(scene, "var person = {name: 'Ann', width: '30px'}; sc.person = person;"
                           "var b = $('dst').createDataBinding('n', 0); b.objectSourceId = 'person'; b.path = 'name';"
                           "b.targetProperty = 'title'; b.connect();"
                           "var w = $('dst').createDataBinding('w', 0); w.objectSource = person; w.path = 'width';"
                           "w.targetProperty = '$width'; w.connect();"));
    // The object's `name` reaches the title as soon as `connect` runs.
    EXPECT_EQ(Call(scene, "$('dst').getAttribute('title')"), "string:Ann");
    EXPECT_EQ(Call(scene, "w.bindType + ' ' + w.targetProperty + ' ' + (w.objectSource === person)"),
              "string:2 $width true");
    EXPECT_EQ(Call(scene, "$('dst').width"), "number:30");
    // Both bindings are two-way: a new title and a new style width are written back into the plain
    // object's properties.
    EXPECT_EQ(Call(scene, "($('dst').setAttribute('title', 'Bea'), person.name)"), "string:Bea");
    EXPECT_EQ(Call(scene, "($('dst').setStyle('width', '44px'), person.width)"), "string:44px");
}

// A script object that declares the object source protocol: connecting the binding makes it call
// `addObjectListener`, and a write to the target calls `notifyPropertyChange` with the property
// name.
TEST_F(DataScriptTest, AnObjectThatTellsItsListenersPushesItsChanges) {
    ASSERT_TRUE(Run(scene, "var told = null, asked = [];"
                           "var live = {name: 'Ann',"
                           "  implementsProtocol: function (p) { return p == 'EEObjectSource'; },"
                           "  addObjectListener: function (l) { told = l; },"
                           "  removeObjectListener: function (l) { if (told === l) told = null; },"
                           "  notifyPropertyChange: function (n) { asked.push(n); } };"
                           "sc.live = live;"
                           "var b = $('dst').createDataBinding('n', 0); b.objectSourceId = 'live'; b.path = 'name';"
                           "b.targetProperty = 'title'; b.connect();"));
    EXPECT_EQ(Call(scene, "told !== null"), "boolean:true") << "the source listens to its object";
    // Changing `live.name` alone does not update the target; it is the listener call with the
    // object and the property name that pushes the value.
    EXPECT_EQ(Call(scene, "(live.name = 'Cy', told.onPropertyChanged(live, 'name'), $('dst').getAttribute('title'))"),
              "string:Cy");
    // Called without a property name, the listener returns an error result.
    EXPECT_EQ(Call(scene, "told.onPropertyChanged(live)"), "error:8002000e");
    EXPECT_EQ(Call(scene, "($('dst').setAttribute('title', 'Di'), live.name + ' ' + asked.join())"), "string:Di name");
    // Disconnecting the binding and dropping the object from the scene makes the source call
    // `removeObjectListener`, which clears `told`.
    EXPECT_EQ(Call(scene, "(b.disconnect(), sc.live = null, told)"), "null") << "it stops listening when dropped";
}

TEST_F(DataScriptTest, AScriptTableIsReadByRowAndColumn) {
    // A table object whose `getValueAtByName` takes row numbers from 1 (`row - 1`), with column
    // 'id' at index 0 and any other name at index 1. Child 1 showing 'Bob' means the binding asks
    // for rows from 1 upward.
    ASSERT_TRUE(Run(scene,
                    "var table = {"
                    "  rows: [['a', 'Ann'], ['b', 'Bob']],"
                    "  implementsProtocol: function (p) { return p == 'ee://kestrum/basics/simpleTable'; },"
                    "  get rowCount() { return this.rows.length; },"
                    "  getValueAtByName: function (row, name) { return this.rows[row - 1][name == 'id' ? 0 : 1]; }"
                    "};"
                    "sc.people = table;"));
    EXPECT_EQ(Call(scene, "$('list').childCount"), "number:2");
    EXPECT_EQ(Call(scene, "$('list').getChildAt(1).getAttribute('label')"), "string:Bob");
}

TEST_F(DataScriptTest, ALiveTableTellsItsListsOfChangesToItselfOnly) {
    // The third row is pushed after the binding has already read the table, so the list keeps two
    // children until it is told of the change.
    ASSERT_TRUE(Run(scene,
                    "var table = {"
                    "  rows: [['a', 'Ann'], ['b', 'Bob']], told: null,"
                    "  implementsProtocol: function (p) { return p == 'ee://kestrum/basics/simpleLiveTable'; },"
                    "  get rowCount() { return this.rows.length; },"
                    "  getValueAtByName: function (row, name) { return this.rows[row - 1][name == 'id' ? 0 : 1]; },"
                    "  addTableListener: function (l) { this.told = l; },"
                    "  removeTableListener: function (l) { if (this.told === l) this.told = null; }"
                    "};"
                    "sc.people = table; table.rows.push(['c', 'Cy']);"));
    EXPECT_EQ(Call(scene, "$('list').childCount"), "number:2");
    // A change told without its table reaches no list.
    EXPECT_EQ(Call(scene, "table.told.onTableModified(null, 0, -1, '', 0)"), "undefined");
    EXPECT_EQ(Call(scene, "$('list').childCount"), "number:2");
    // The same notice with the table as its first argument makes the list read the table again,
    // which gives it the third row, 'Cy'.
    EXPECT_EQ(Call(scene, "(table.told.onTableModified(table, 0, -1, '', 0), $('list').childCount)"), "number:3");
    EXPECT_EQ(Call(scene, "$('list').getChildAt(2).getAttribute('label')"), "string:Cy");
}

} // namespace
} // namespace script_api_test

// The painted screen follows a collection changed from script: each row's fill is bound to its
// item's colour.
namespace {

// Runs the full app with its window on the headless screen, so what the rows paint can be read
// back as pixels.
class PaintedListTest : public WindowedAppTest {};

// Counts the pixels in the 240 by 320 area at the screen's origin whose colour, with alpha masked
// off, equals `rgb`; pixels outside that area are never counted.
int CountOf(uint32_t rgb) {
    int n = 0;
    for (uint32_t px : platform::headless::ReadScreen(RECT{0, 0, 240, 320}))
        n += (px & 0xFFFFFF) == rgb;
    return n;
}

TEST_F(PaintedListTest, RowsRepaintWhenTheirItemsChange) {
    // Registers `liveArray` on the app's shell, as SetUp does for the other fixture, so the script
    // below can build one.
    NUBO::XObject* constructor = nullptr;
    ASSERT_EQ(NUBO::CreateLiveArrayConstructor(&constructor), 0);
    ASSERT_EQ(app->GetShell()->AddNamedObject(NUBO::TWString(u"liveArray"), constructor), 0);
    constructor->Release();
    const std::string name = Own("painted_list.box");
    // The template gives each row a height of 30 and a fill bound to its item's `color`, on a
    // white root, so each item paints one block of its own colour.
    std::ofstream(resources / name) << "<vbox xmlns=\"http://www.kestrum.com/weftly/box.xsd\" "
                                       "xmlns:s=\"http://www.kestrum.com/weftly/style.xsd\" s:fill=\"#ffffffff\">\n"
                                       "  <vbox id=\"list\"><binding collectionSource=\"swatches\">\n"
                                       "    <template><box s:height=\"30\" s:fill=\"{color}\"/></template>\n"
                                       "  </binding></vbox>\n"
                                       "</vbox>\n";
    // Opens the file just written, under the context name "painted".
    oxScene* scene =
        app->GetShell()->GetRuntime()->OpenSceneSimple(Wide(name).c_str(), nullptr, u"painted", nullptr, nullptr, false);
    ASSERT_NE(scene, nullptr);
    oxScriptContext* raw = nullptr;
    // The scene's JavaScript context is where the array is built, so that it lives in the same
    // script world as the scene.
    ASSERT_EQ(app->GetShell()->GetRuntime()->GetScriptContext(kAtomJavascript, scene, false, &raw), 0);
    NUBO::RefPtr<oxScriptContext> context(raw);
    NUBO::XVariant made;
    // The script's last expression, `swatches`, is the result placed in `made`; the two items are
    // the colours counted below as red and blue.
    ASSERT_EQ(context->Evaluate(NUBO::TWString(u"var swatches = new liveArray();"
                                               u"swatches.addValue({color: '#ffff0000'});"
                                               u"swatches.addValue({color: '#ff0000ff'}); swatches"),
                                u"", &made),
              S_OK);
    // Publishing the array on the scene object lets the binding find `swatches`; the rows are laid
    // out and painted once the run loop goes idle.
    scene->GetSceneObject()->SetPropertyByName(u"swatches", &made);
    platform::headless::RunUntilIdle();
    // Both rows have the same size, so the two colours cover the same number of pixels, and the
    // red count is the reference for what follows.
    const int red = CountOf(0xFF0000), blue = CountOf(0x0000FF);
    EXPECT_GT(red, 0);
    EXPECT_EQ(blue, red) << "two rows of the same size";

    NUBO::XVariant ignored;
    // Replacing item 0 with a green colour should repaint the first row only.
    ASSERT_EQ(context->Evaluate(NUBO::TWString(u"swatches.setValue(0, {color: '#ff00ff00'})"), u"", &ignored), S_OK);
    platform::headless::RunUntilIdle();
    EXPECT_EQ(CountOf(0xFF0000), 0) << "the first row is painted again";
    // Green now covers exactly the area red covered before, and the second row's blue count is
    // unchanged.
    EXPECT_EQ(CountOf(0x00FF00), red);
    EXPECT_EQ(CountOf(0x0000FF), blue) << "the second row is as it was";
}

} // namespace
