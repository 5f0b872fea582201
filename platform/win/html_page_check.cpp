#include "platform/win/html_page_check.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace platform {

namespace {

// Gumbo's memory for one parse, taken from large slabs and given back all at once: a parse that
// allocates more than the budget in all is left by a long jump. Gumbo is C and holds nothing else.
struct Arena {
    struct Slab {
        Slab* next;
        size_t pad; // keeps what follows 16-byte aligned
    };
    static constexpr size_t kSlabBytes = 64 << 10;
    Slab* slabs = nullptr;
    char* free = nullptr;
    size_t left = 0;
    size_t used = 0;
    std::jmp_buf overflow;

    ~Arena() {
        while (slabs) {
            Slab* next = slabs->next;
            std::free(slabs);
            slabs = next;
        }
    }
    static void* Allocate(void* user, size_t size) {
        auto* arena = static_cast<Arena*>(user);
        size = (size + 15) & ~size_t(15);
        arena->used += size;
        if (arena->used > HtmlLimits::kMaxParserBytes) std::longjmp(arena->overflow, 1);
        if (size > arena->left) {
            const size_t bytes = std::max(kSlabBytes, sizeof(Slab) + size);
            auto* slab = static_cast<Slab*>(std::malloc(bytes));
            if (!slab) std::longjmp(arena->overflow, 1);
            slab->next = arena->slabs;
            arena->slabs = slab;
            arena->free = reinterpret_cast<char*>(slab + 1);
            arena->left = bytes - sizeof(Slab);
        }
        void* out = arena->free;
        arena->free += size;
        arena->left -= size;
        return out;
    }
    static void Free(void*, void*) {}
};

// Parses as litehtml does (default options, every error recorded with the open elements), in the
// arena; null when the parse outgrew it. No object with a destructor lives in this frame.
GumboOutput* ParseInArena(Arena& arena, const std::string& text) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::Allocate;
    options.deallocator = &Arena::Free;
    options.userdata = &arena;
    if (setjmp(arena.overflow)) return nullptr;
    return gumbo_parse_with_options(&options, text.c_str(), text.size());
}

int CountTags(const std::string& text) {
    int tags = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        tags += text[i] == '<' && (std::isalpha(next) || next == '/' || next == '!' || next == '?');
    }
    return tags;
}

// The value of a span attribute as litehtml reads it (atoi), saturated instead of overflowing.
int64_t SpanValue(const char* value) {
    while (*value && std::isspace(static_cast<unsigned char>(*value)))
        ++value;
    bool negative = false;
    if (*value == '+' || *value == '-') negative = *value++ == '-';
    int64_t n = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
        n = std::min<int64_t>(n * 10 + (*value - '0'), int64_t(1) << 40);
    return negative ? -n : n;
}

// Words and runs of spaces.
int TextRuns(const char* text) {
    int runs = 0;
    int last = -1;
    for (; *text; ++text) {
        const int space = std::isspace(static_cast<unsigned char>(*text)) ? 1 : 0;
        runs += space != last;
        last = space;
    }
    return runs;
}

const GumboVector* ChildrenOf(const GumboNode* node) {
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

struct Patch {
    size_t at, length;
    int value;
};

} // namespace

HtmlPageVerdict MeasureHtmlPage(const std::string& utf8, const char* masterCss, HtmlPageFacts& facts) {
    facts = HtmlPageFacts();
    if (utf8.size() > HtmlLimits::kMaxSourceBytes) return HtmlPageVerdict::kTooLarge;
    // litehtml reads the page as a C string.
    std::string text = utf8.substr(0, std::strlen(utf8.c_str()));
    if (CountTags(text) > HtmlLimits::kMaxTags) return HtmlPageVerdict::kTooManyTags;

    Arena arena;
    const GumboOutput* output = ParseInArena(arena, text);
    if (!output) return HtmlPageVerdict::kParserBudget;

    // Walk the tree without recursion: the parser may have nested far deeper than the limit.
    struct Table {
        int64_t rows = 0, widest = 0, rowspans = 0;
    };
    std::vector<Table> tables(1); // [0]: cells outside any table
    std::vector<Patch> patches;
    struct Visit {
        const GumboNode* node;
        int depth;
        size_t table;
    };
    std::vector<Visit> stack{{output->document, 0, 0}};
    int64_t widestChildren = 0, rowspanCells = 0;
    bool styledTables = false;
    while (!stack.empty()) {
        const auto [node, depth, table] = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            facts.textRuns += TextRuns(node->v.text.text);
            if (facts.textRuns > HtmlLimits::kMaxTextRuns) return HtmlPageVerdict::kTooMuchText;
        }
        const GumboVector* children = ChildrenOf(node);
        const bool element = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
        size_t inner = table;
        if (element) {
            if (depth > HtmlLimits::kMaxNesting) return HtmlPageVerdict::kTooDeep;
            if (++facts.elements > HtmlLimits::kMaxElements) return HtmlPageVerdict::kTooManyElements;
            facts.depth = std::max(facts.depth, depth);
            double chain = 1;
            for (int k = 0; k <= HtmlLimits::kMaxBranching && chain > 0; ++k) {
                facts.chains[k] += chain;
                chain = chain * (depth - k) / (k + 1);
            }
            const GumboElement& e = node->v.element;
            if (e.tag == GUMBO_TAG_STYLE && e.children.length == 1) {
                const GumboNode* child = static_cast<const GumboNode*>(e.children.data[0]);
                if (child->type == GUMBO_NODE_TEXT) facts.styles.emplace_back(child->v.text.text);
            }
            if (const GumboAttribute* style = gumbo_get_attribute(&e.attributes, "style"))
                styledTables = styledTables || StylesTables(style->value);
            if (e.tag == GUMBO_TAG_TABLE) {
                inner = tables.size();
                tables.emplace_back();
            } else if (e.tag == GUMBO_TAG_TR) {
                ++tables[table].rows;
            }
        }
        if (!children) continue;
        facts.siblings = std::max(facts.siblings, int(children->length));
        int64_t spans = 0, cells = 0;
        for (unsigned i = 0; i < children->length; ++i) {
            const GumboNode* child = static_cast<const GumboNode*>(children->data[i]);
            stack.push_back({child, depth + (element ? 1 : 0), inner});
            if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE) continue;
            const GumboElement& c = child->v.element;
            const bool cell = c.tag == GUMBO_TAG_TD || c.tag == GUMBO_TAG_TH;
            // Any element may be made a table cell by its style: clamp the spans of all.
            int64_t colspan = 1;
            for (unsigned a = 0; a < c.attributes.length; ++a) {
                const GumboAttribute* attr = static_cast<const GumboAttribute*>(c.attributes.data[a]);
                const bool isCol = std::strcmp(attr->name, "colspan") == 0;
                if (!isCol && std::strcmp(attr->name, "rowspan") != 0) continue;
                const int64_t limit = isCol ? HtmlLimits::kMaxColspan : HtmlLimits::kMaxRowspan;
                const int64_t value = SpanValue(attr->value);
                if (isCol) colspan = std::clamp<int64_t>(value, 1, limit);
                if (!isCol && value > 1) {
                    ++rowspanCells;
                    if (cell) ++tables[inner].rowspans;
                }
                const GumboStringPiece& original = attr->original_value;
                // litehtml reads no value, or none below 1, as adding no cells.
                if ((value <= limit && value >= 1) || original.length == 0) continue;
                if (original.data < text.data() || original.data + original.length > text.data() + text.size())
                    return HtmlPageVerdict::kGridTooLarge;
                patches.push_back({size_t(original.data - text.data()), original.length, int(value < 1 ? 1 : limit)});
            }
            spans += colspan;
            if (cell) cells += colspan;
        }
        widestChildren = std::max(widestChildren, spans);
        if (element && node->v.element.tag == GUMBO_TAG_TR)
            tables[table].widest = std::max(tables[table].widest, cells);
    }
    // A row is at most as wide as its own cells' spans and the cells above that span down into it.
    for (const Table& t : tables)
        facts.gridCells += t.rows * (t.widest + t.rowspans);
    facts.styledGridCells = int64_t(facts.elements) * (widestChildren + rowspanCells);
    for (const std::string& css : facts.styles)
        styledTables = styledTables || StylesTables(css);
    if (facts.gridCells > HtmlLimits::kMaxGridCells ||
        (styledTables && facts.styledGridCells > HtmlLimits::kMaxGridCells))
        return HtmlPageVerdict::kGridTooLarge;

    // Every element tries every selector of the master sheet and the page's own sheets.
    facts.styleWork = StyleWork(masterCss, facts, facts.selectors);
    for (const std::string& css : facts.styles) {
        const double work = StyleWork(css, facts, facts.selectors);
        if (work < 0 || (facts.styleWork += work) > HtmlLimits::kMaxStyleWork) return HtmlPageVerdict::kStyleTooCostly;
    }

    // Clones of an element share its attributes' source: patch each place once, from the end.
    std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.at > b.at; });
    patches.erase(
        std::unique(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.at == b.at; }),
        patches.end());
    for (const Patch& p : patches)
        text.replace(p.at, p.length, std::to_string(p.value));
    facts.text = std::move(text);
    return HtmlPageVerdict::kFits;
}

bool StylesTables(const std::string& css) {
    // Any mention: a value (display: inline-table) or a selector near one.
    for (size_t i = 0; i + 5 <= css.size(); ++i)
        if (strncasecmp(css.c_str() + i, "table", 5) == 0) return true;
    return false;
}

namespace {

// Drops comments; keeps strings as they are.
std::string WithoutComments(const std::string& css) {
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size(); ++i) {
        if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const size_t end = css.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        out += css[i];
    }
    return out;
}

// Where the bracket opened at `open` closes (strings and nested brackets skipped), or npos.
size_t Closing(const std::string& css, size_t open, char opener, char closer) {
    int depth = 0;
    for (size_t i = open; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            const size_t end = css.find(c, i + 1);
            if (end == std::string::npos) return std::string::npos;
            i = end;
        } else if (c == opener) {
            ++depth;
        } else if (c == closer && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The selector tests one selector may cost per page: every element tries it, and every
// descendant combinator tries every ancestor (chains[k]); general sibling combinators and the
// pseudo-classes that count siblings try every sibling. -1 beyond kMaxBranching.
double SelectorWork(const std::string& selector, const HtmlPageFacts& facts) {
    int descendants = 0, siblingWalks = 0;
    bool inCompound = false, spaced = false, hadCompound = false;
    for (size_t i = 0; i < selector.size(); ++i) {
        const char c = selector[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inCompound) spaced = true;
            inCompound = false;
            continue;
        }
        if (c == '>' || c == '+' || c == '~') {
            siblingWalks += c == '~';
            spaced = false;
            inCompound = false;
            hadCompound = false;
            continue;
        }
        if (!inCompound && spaced && hadCompound) ++descendants;
        spaced = false;
        inCompound = hadCompound = true;
        if (c == '[' || c == '(') {
            const size_t end = Closing(selector, i, c, c == '[' ? ']' : ')');
            if (end == std::string::npos) break;
            i = end;
        } else if (c == ':') {
            static const char* const kSiblingCounting[] = {"nth-",          "last-child",   "only-child",
                                                           "first-of-type", "last-of-type", "only-of-type"};
            for (const char* name : kSiblingCounting)
                siblingWalks += selector.compare(i + 1, std::strlen(name), name) == 0;
        }
    }
    if (descendants + siblingWalks > HtmlLimits::kMaxBranching) return -1;
    double work = facts.chains[descendants];
    for (int i = 0; i < siblingWalks; ++i)
        work *= std::max(1, facts.siblings);
    return work;
}

double SheetWork(const std::string& css, const HtmlPageFacts& facts, int& selectors) {
    double work = 0;
    size_t at = 0;
    while (at < css.size()) {
        const size_t open = css.find_first_of("{;", at);
        if (open == std::string::npos) break;
        std::string prelude = css.substr(at, open - at);
        prelude.erase(0, prelude.find_first_not_of(" \t\r\n\f"));
        if (css[open] == ';') { // @import and other block-less at-rules: imports are priced when read
            at = open + 1;
            continue;
        }
        const size_t close = Closing(css, open, '{', '}');
        const size_t end = close == std::string::npos ? css.size() : close;
        if (!prelude.empty() && prelude[0] == '@') {
            // @media and the like hold rules; others (@font-face, @page) hold declarations.
            const double inner = SheetWork(css.substr(open + 1, end - open - 1), facts, selectors);
            if (inner < 0) return -1;
            work += inner;
        } else {
            size_t from = 0;
            while (from <= prelude.size()) {
                size_t comma = from;
                while (comma < prelude.size() && prelude[comma] != ',') {
                    const char c = prelude[comma];
                    if (c == '(' || c == '[') {
                        const size_t closeAt = Closing(prelude, comma, c, c == '(' ? ')' : ']');
                        comma = closeAt == std::string::npos ? prelude.size() : closeAt + 1;
                    } else {
                        ++comma;
                    }
                }
                const double one = SelectorWork(prelude.substr(from, comma - from), facts);
                if (one < 0) return -1;
                work += one;
                if (++selectors > HtmlLimits::kMaxSelectors) return -1;
                from = comma + 1;
            }
        }
        at = end + 1;
    }
    return work;
}

} // namespace

double StyleWork(const std::string& css, const HtmlPageFacts& facts, int& selectors) {
    return SheetWork(WithoutComments(css), facts, selectors);
}

} // namespace platform
