#pragma once
// What a page of the HTML view costs before litehtml sees it. Gumbo parses the page here first, as
// litehtml will, under a memory budget; the tree it builds is measured (nesting, elements, table
// grids, the ancestor chains that selectors may try), and colspan and rowspan values are clamped in
// the text that litehtml then parses. Style sheets are priced against those measures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct HtmlLimits {
    // Pages larger than this are refused rather than laid out.
    static constexpr size_t kMaxSourceBytes = 1 << 20;
    // Tags the text may hold: the parser's scope searches cost tags times open elements.
    static constexpr int kMaxTags = 8192;
    // Memory the parser may take while it reads a page (its tree and its error records).
    static constexpr size_t kMaxParserBytes = 4u << 20;
    // Deeper element nesting than this is refused: layout recurses once per level.
    static constexpr int kMaxNesting = 256;
    // litehtml makes an element of every element, word and run of spaces, and lays each out.
    static constexpr int kMaxElements = 4096;
    static constexpr int kMaxTextRuns = 16384;
    // Tables inside tables: each level lays its content out again, about four times over. An
    // element or run of text inside t tables counts 4^t.
    static constexpr int kMaxTableNesting = 8;
    static constexpr double kMaxTableWork = 2e6;
    // Spans as browsers clamp them. litehtml keeps a dense grid of rows times columns, and cells
    // that span rows push the cells of later rows to the right.
    static constexpr int kMaxColspan = 1000;
    static constexpr int kMaxRowspan = 65534;
    static constexpr int64_t kMaxGridCells = 65536;
    // Selectors: descendant and general sibling combinators try every ancestor or sibling.
    static constexpr int kMaxSelectors = 4096;
    static constexpr int kMaxBranching = 4;
    static constexpr double kMaxStyleWork = 2e6;
    // Style sheets a page may import (links and @import, followed recursively).
    static constexpr int kMaxStyleSheets = 32;
    // Decoded pictures of one page, all together.
    static constexpr int64_t kMaxPicturePixels = int64_t(1) << 22;
};

enum class HtmlPageVerdict {
    kFits,
    kTooLarge,
    kTooManyTags,
    kParserBudget,
    kTooDeep,
    kTooManyElements,
    kTooMuchText,
    kGridTooLarge,
    kStyleTooCostly,
};

struct HtmlPageFacts {
    std::string text; // the page to lay out: cut at a NUL, spans clamped
    int depth = 0;
    int elements = 0;
    int textRuns = 0;
    int siblings = 0; // the most children of one node
    // Cells of the table grids: of the page's table elements, and of any element a style may make
    // a table (elements times the widest row any of them may hold).
    int64_t gridCells = 0;
    int64_t styledGridCells = 0;
    // Sum over elements of C(depth, k): the ancestor chains a selector with k descendant
    // combinators may try.
    double chains[HtmlLimits::kMaxBranching + 1] = {};
    std::vector<std::string> styles; // the text of the page's style elements
    // The selector tests the master sheet and the page's sheets cost, and their selectors.
    double styleWork = 0;
    int selectors = 0;
};

// Measures `utf8` with `masterCss` applied to it; the facts hold the page to lay out when it fits.
HtmlPageVerdict MeasureHtmlPage(const std::string& utf8, const char* masterCss, HtmlPageFacts& facts);

// Whether `css` may make elements table parts: it says "table" somewhere.
bool StylesTables(const std::string& css);

// An upper bound of the selector tests that `css` costs over a page of `facts`, adding its
// selectors to `selectors`; -1 when a selector has more than kMaxBranching branching combinators.
double StyleWork(const std::string& css, const HtmlPageFacts& facts, int& selectors);

} // namespace platform
