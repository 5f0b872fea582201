/*
 * Lays out a marked-up text (character references, backslash escapes and a small set of HTML-like
 * tags) into lines of measured items that wrap to a width, and orders each line's items for a
 * left-to-right or right-to-left base direction. Layout cleans source_ into cleaned_, then
 * LayoutLines walks it tag by tag while a Scan holds the style stack and a GDI memory DC used for
 * measuring. Plain text goes through AddStretch and AddRun, which cut it into lines and
 * direction-tagged items, and `<a>` and `<img>` become child boxes of owner_ via MakeLink and
 * MakeImage. Link boxes from the previous layout are reused when their look matches, and image
 * boxes are kept in images_ by their attributes. GetItem builds a line's display order on demand
 * with Orderer.
 */
#include "toolkit/widgets/rich_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/crt/wide.h"
#include "platform/win/text_draw.h"
#include "toolkit/base/atoms.h"
#include "toolkit/core/box.h"
#include "toolkit/core/box_flags.h"
#include "toolkit/core/box_scene.h"
#include "toolkit/style/color.h"
#include "toolkit/widgets/image_box.h"
#include "toolkit/widgets/text_box.h"

namespace {

// A named character reference: the text after '&', ';' included, and the single UTF-16 unit Clean
// writes in its place.
struct Entity {
    const char16_t* name; // with its ';'
    char16_t value;
};

// Searched in this order; the first name equal to the text after '&' wins.
constexpr Entity kEntities[] = {
    {u"quot;", 0x0022},
    {u"amp;", 0x0026},
    {u"apos;", 0x0027},
    {u"lt;", 0x003C},
    {u"gt;", 0x003E},
    {u"nbsp;", 0x0020},
    {u"iexcl;", 0x00A1},
    {u"cent;", 0x00A2},
    {u"pound;", 0x00A3},
    {u"curren;", 0x00A4},
    {u"yen;", 0x00A5},
    {u"brvbar;", 0x00A6},
    {u"sect;", 0x00A7},
    {u"uml;", 0x00A8},
    {u"copy;", 0x00A9},
    {u"ordf;", 0x00AA},
    {u"laquo;", 0x00AB},
    {u"not;", 0x00AC},
    {u"reg;", 0x00AE},
    {u"macr;", 0x00AF},
    {u"deg;", 0x00B0},
    {u"plusmn;", 0x00B1},
    {u"divide;", 0x00F7},
    {u"sup2;", 0x00B2},
    {u"sup3;", 0x00B3},
    {u"acute;", 0x00B4},
    {u"micro;", 0x00B5},
    {u"para;", 0x00B6},
    {u"middot;", 0x00B7},
    {u"cedil;", 0x00B8},
    {u"sup1;", 0x00B9},
    {u"ordm;", 0x00BA},
    {u"raquo;", 0x00BB},
    {u"frac14;", 0x00BC},
    {u"frac12;", 0x00BD},
    {u"frac34;", 0x00BE},
    {u"iquest;", 0x00BF},
    {u"ndash;", 0x2013},
    {u"mdash;", 0x2014},
    {u"Agrave;", 0x00C0},
    {u"Aacute;", 0x00C1},
    {u"Acirc;", 0x00C2},
    {u"Atilde;", 0x00C3},
    {u"Auml;", 0x00C4},
    {u"Aring;", 0x00C5},
    {u"AElig;", 0x00C6},
    {u"Ccedil;", 0x00C7},
    {u"Egrave;", 0x00C8},
    {u"Eacute;", 0x00C9},
    {u"Ecirc;", 0x00CA},
    {u"Euml;", 0x00CB},
    {u"Igrave;", 0x00CC},
    {u"Iacute;", 0x00CD},
    {u"Icirc;", 0x00CE},
    {u"Iuml;", 0x00CF},
    {u"ETH;", 0x00D0},
    {u"Ntilde;", 0x00D1},
    {u"Ograve;", 0x00D2},
    {u"Oacute;", 0x00D3},
    {u"Ocirc;", 0x00D4},
    {u"Otilde;", 0x00D5},
    {u"Ouml;", 0x00D6},
    {u"times;", 0x00D7},
    {u"Oslash;", 0x00D8},
    {u"Ugrave;", 0x00D9},
    {u"Uacute;", 0x00DA},
    {u"Ucirc;", 0x00DB},
    {u"Uuml;", 0x00DC},
    {u"Yacute;", 0x00DD},
    {u"THORN;", 0x00DE},
    {u"szlig;", 0x00DF},
    {u"agrave;", 0x00E0},
    {u"aacute;", 0x00E1},
    {u"acirc;", 0x00E2},
    {u"atilde;", 0x00E3},
    {u"auml;", 0x00E4},
    {u"aring;", 0x00E5},
    {u"aelig;", 0x00E6},
    {u"ccedil;", 0x00E7},
    {u"egrave;", 0x00E8},
    {u"eacute;", 0x00E9},
    {u"ecirc;", 0x00EA},
    {u"euml;", 0x00EB},
    {u"igrave;", 0x00EC},
    {u"iacute;", 0x00ED},
    {u"icirc;", 0x00EE},
    {u"iuml;", 0x00EF},
    {u"eth;", 0x00F0},
    {u"ntilde;", 0x00F1},
    {u"ograve;", 0x00F2},
    {u"oacute;", 0x00F3},
    {u"ocirc;", 0x00F4},
    {u"otilde;", 0x00F5},
    {u"ouml;", 0x00F6},
    {u"oslash;", 0x00F8},
    {u"ugrave;", 0x00F9},
    {u"uacute;", 0x00FA},
    {u"ucirc;", 0x00FB},
    {u"uuml;", 0x00FC},
    {u"yacute;", 0x00FD},
    {u"thorn;", 0x00FE},
    {u"yuml;", 0x00FF}
};

// A tag prefix matched right after '<'. Only `chars` units are compared, so entries with no '>'
// (such as font, a and img) also match tags that carry attributes.
struct Tag {
    const char16_t* text;
    int chars;
};

// Compared without regard to case with the text after '<', over `chars` characters, in this order.
constexpr Tag kTags[] = {
    {u"xxx", 3}, {u"html", 4}, {u"/html>", 6}, {u"br>", 3},   {u"p>", 2},    {u"/p>", 3},   {u"tab>", 4},
    {u"b>", 2},  {u"/b>", 3},  {u"i>", 2},     {u"/i>", 3},   {u"u>", 2},    {u"/u>", 3},   {u"font", 4},
    {u"/font>", 6}, {u"a", 1}, {u"/a>", 3},    {u"pre>", 4},  {u"/pre>", 5}, {u"img", 3},
};
// Positions in kTags of the tags LayoutLines acts on, so they must stay in step with that table's
// order. Entry 0 is never matched, because the search starts at 1. Matched entries not named here
// (html, p, tab and the like) only end the current stretch, and their tag text is dropped.
enum TagIndex {
    kTagNone = 0,
    kTagBr = 3,
    kTagBold = 7,
    kTagBoldOff = 8,
    kTagItalic = 9,
    kTagItalicOff = 10,
    kTagUnderline = 11,
    kTagUnderlineOff = 12,
    kTagFont = 13,
    kTagFontOff = 14,
    kTagLink = 15,
    kTagLinkOff = 16,
    kTagPre = 17,
    kTagPreOff = 18,
    kTagImage = 19,
};

// Colour given to link text when MakeLink cannot build a link box.
constexpr uint32_t kLinkBlue = 0xFF0000FF;
// Longest value kept for the short attributes; AttributeValue cuts longer values to this many
// units.
constexpr size_t kShortValue = 32 - 2; // face, color, size, width, height
// Longest value kept for href, title, src and alt.
constexpr size_t kLongValue = 1024 - 2;

// Folds only ASCII capitals; every other unit is returned unchanged.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Reads exactly n units from both pointers, so callers must first check that n units remain.
bool SameNoCase(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Only units in this closed range count as right-to-left; TextClass treats every other non-blank,
// non-neutral unit as other text.
bool IsRtlChar(char16_t c) {
    return c >= 0x0590 && c <= 0x06FF;
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsBracket(char16_t c) {
    return c == u'(' || c == u')' || c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u'<' || c == u'>';
}
bool IsOpening(char16_t c) {
    return c == u'(' || c == u'[' || c == u'{' || c == u'<';
}
// Only the space counts, because Clean has already turned tabs, newlines and carriage returns into
// single spaces.
bool IsBlank(char16_t c) {
    return c == u' ';
}
// '+' is not neutral here; it only becomes a sign inside AddRun's kindOf.
bool IsNeutral(char16_t c) {
    return IsDigit(c) || IsBracket(c) || c == u'-';
}
// Any unit that is not one of the eight brackets becomes a space, so a mirrored item containing
// other text shows spaces in its place.
char16_t Mirror(char16_t c) {
    switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'<': return u'>';
    case u'>': return u'<';
    default: return u' ';
    }
}

// The text class of a run: 1 other text only, 0 right-to-left only, 5 both without neutral
// characters, 3 digits with other neutral characters but no bracket, 6 anything else.
int TextClass(const char16_t* s, size_t n) {
    bool rtl = false, other = false, neutral = false, digit = false, bracket = false;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // Blanks are skipped so they never change the class; a run of blanks only sets no flag and
        // falls through to 6.
        if (IsBlank(c)) continue;
        if (IsRtlChar(c)) {
            rtl = true;
        } else if (IsNeutral(c)) {
            neutral = true;
            digit |= IsDigit(c);
            bracket |= IsBracket(c);
        } else {
            other = true;
        }
    }
    // For example, "ab 12" sets other and neutral and gives 6, "12-3" gives 3, and "(12)" gives 6
    // because of its brackets.
    if (other && !rtl && !neutral) return 1;
    if (rtl && !other && !neutral) return 0;
    if (rtl && other && !neutral) return 5;
    if (neutral && !rtl && !other && digit && !bracket) return 3;
    return 6;
}

// The value of an attribute inside [begin, end): the text between the quote that follows the name
// and the next same quote, cut to `limit` characters; false when absent or unquoted.
bool AttributeValue(const char16_t* begin, const char16_t* end, const char16_t* name, size_t limit,
                    std::u16string* out) {
    // The first place the name occurs, in any case, decides: the search then jumps to the next
    // quote of either kind, so whatever lies between (an '=' or blanks) is ignored. For example,
    // with `title="x" href='y'` and name "href", q stops on the single quote and the value is "y".
    const size_t n = std::char_traits<char16_t>::length(name);
    for (const char16_t* p = begin; p + n <= end; ++p) {
        if (!SameNoCase(p, name, n)) continue;
        const char16_t* q = p + n;
        while (q < end && *q != u'"' && *q != u'\'')
            ++q;
        if (q >= end) return false;
        // Only the same quote character closes the value, so a double quote may appear inside a
        // single-quoted value.
        const char16_t quote = *q++;
        const char16_t* close = q;
        while (close < end && *close != quote)
            ++close;
        if (close >= end) return false;
        // The value may be empty; MakeImage rejects an empty src on its own.
        out->assign(q, std::min(size_t(close - q), limit));
        return true;
    }
    return false;
}

// Reads an optional sign and then leading digits, stopping at the first non-digit: "+12px" gives
// 12, while "-" and "abc" give 0.
int DecimalValue(const std::u16string& text) {
    int64_t v = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // The loop stops taking digits once v reaches 1000000, so v stays at most 9999999 and the cast
    // to int cannot overflow.
    for (; i < text.size() && IsDigit(text[i]) && v < 1000000; ++i)
        v = v * 10 + (text[i] - u'0');
    return int(negative ? -v : v);
}

} // namespace

// The state of one layout pass: the style stack, the current look, the measuring DC and the
// prefix widths of the stretch being placed.
struct oxRichText::Scan {
    std::vector<oxRichStyle> stack; // [0] is the caller's
    // Always a copy of stack.back(); text being added is itemised in this style.
    oxRichStyle current;
    // -1 means no wrapping; LayoutLines returns before creating a Scan for any other non-positive
    // width.
    int32_t wrap = -1;
    // Set between <pre> and </pre>; while it is set, every other tag is kept as text.
    bool pre = false;
    // The memory DC with the 1x1 section selected into it; it exists only to measure text. When it
    // could not be made, every width comes out as zero.
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ oldBitmap = nullptr, oldFont = nullptr;
    HFONT font = nullptr;
    // Passed to the font cache on every font selection.
    BYTE quality = 0;
    // Metrics of the font last selected; tmHeight gives item heights and tmAscent gives baselines.
    TEXTMETRICW metrics{};
    // Whether Use has selected a font at least once, which tells the destructor that oldFont must
    // be put back.
    bool haveFont = false;
    // The style the selected font was made for. Use compares against it to skip selecting the same
    // font again.
    oxRichStyle fontStyle;
    // Prefix widths of the stretch at `base`: ext[i] is the width of its first i + 1 units.
    const char16_t* base = nullptr;
    std::vector<int> ext;
    size_t nextLinkClose = 0; // cached position of the next "</a>"
    // Once set, nextLinkClose is either the start of a "</a>" or cleaned_.size() when none
    // remains.
    bool nextLinkCloseKnown = false;

    // A negative height makes the section top-down. If the section fails, no DC is made, and Use,
    // Prepare and Measure then yield zeros.
    Scan() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 1;
        info.bmiHeader.biHeight = -1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = section ? CreateCompatibleDC(nullptr) : nullptr;
        if (dc) oldBitmap = SelectObject(dc, section);
    }
    // The original font and bitmap are selected back before DeleteDC, so neither the cached font
    // nor the section is still in the DC when it goes. The font came from oxTextBox's cache and is
    // not deleted here.
    ~Scan() {
        if (dc) {
            if (haveFont) SelectObject(dc, oldFont);
            SelectObject(dc, oldBitmap);
            DeleteDC(dc);
        }
        if (section) DeleteObject(section);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    void Use(const oxRichStyle& style) {
        if (!dc) return;
        // Colour is left out of the comparison because it does not change measurements.
        if (haveFont && style.face == fontStyle.face && style.size == fontStyle.size && style.bold == fontStyle.bold &&
            style.italic == fontStyle.italic && style.underline == fontStyle.underline)
            return;
        HFONT f = oxTextBox::GetCachedFont(style.face.c_str(), style.size, style.bold, style.italic, style.underline, 0,
                                           quality);
        // When the cache returns no font, the previous font and metrics stay in use.
        if (!f) return;
        HGDIOBJ previous = SelectObject(dc, f);
        // Only the first selection returns the DC's own font, which is the one the destructor must
        // restore.
        if (!haveFont) oldFont = previous;
        haveFont = true;
        font = f;
        fontStyle = style;
        // The metrics are refreshed here so that Measure and AddRun see the new font's height and
        // ascent.
        GetTextMetricsW(dc, &metrics);
    }
    // Measures the stretch once; widths of its pieces come from the prefix widths after that.
    void Prepare(const char16_t* text, size_t length) {
        // One GetTextExtentExPointW call fills ext with the partial extents of every prefix;
        // widths 5, 6 and 7 for "abc" give ext {5, 11, 18}. Without a DC or font, ext stays all
        // zeros.
        base = text;
        ext.assign(length, 0);
        SIZE size{};
        if (dc && haveFont && length) GetTextExtentExPointW(dc, text, int(length), 0, nullptr, ext.data(), &size);
    }
    // The advance width of [text, text + n) inside the prepared stretch.
    int Advance(const char16_t* text, size_t n) const {
        if (!n) return 0;
        const size_t from = size_t(text - base);
        // `text` must lie inside the prepared stretch. With ext {5, 11, 18, 25} for "abcd",
        // Advance(base + 1, 2) is ext[2] - ext[0] = 13.
        return ext[from + n - 1] - (from ? ext[from - 1] : 0);
    }
    // The measured size of a piece: its advance plus the overhang of an italic last character.
    SIZE Measure(const char16_t* text, size_t n) {
        SIZE size{Advance(text, n), haveFont ? metrics.tmHeight : 0};
        ABC abc{};
        // A negative C width means the last glyph reaches past its advance; subtracting it adds
        // that overhang. Only the last unit of an italic piece is checked.
        if (n && fontStyle.italic && GetCharABCWidthsW(dc, text[n - 1], text[n - 1], &abc) && abc.abcC < 0)
            size.cx -= abc.abcC;
        return size;
    }
    // A text outside the prepared stretch (link text).
    SIZE MeasureAlone(const oxRichStyle& style, const std::u16string& text) {
        // Leaves this style's font selected, which is why AddStretch calls Use again before it
        // measures anything.
        Use(style);
        const char16_t* oldBase = base;
        std::vector<int> saved;
        // The stretch's prefix widths and base are set aside and put back afterwards, so Advance
        // on the stretch being placed still works after a link is measured.
        saved.swap(ext);
        Prepare(text.data(), text.size());
        SIZE size = Measure(text.data(), text.size());
        ext.swap(saved);
        base = oldBase;
        return size;
    }
};

// Both the current and the earlier link lists may hold boxes, and images_ holds image boxes; all
// of them are children of owner_ and are taken down here.
oxRichText::~oxRichText() {
    DestroyLinks(links_);
    DestroyLinks(earlierLinks_);
    ClearImages();
}

// A null or empty text leaves source_ empty. Nothing is laid out until Layout is called.
void oxRichText::SetSource(const WCHAR* text) {
    source_.clear();
    if (text && *text) source_ = text;
}

// Makes the text LayoutLines scans: it collapses whitespace, decodes character references and
// resolves backslash escapes, all in a single pass.
std::u16string oxRichText::Clean(const char16_t* s, size_t n) {
    std::u16string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const char16_t c = s[i];
        // A whole run of tabs, newlines, carriage returns and spaces becomes one space, so "a \t\n
        // b" becomes "a b".
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') {
            while (i < n && (s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u' '))
                ++i;
            out += u' ';
            continue;
        }
        if (c == u'&') {
            // A numeric reference needs at least one digit after "&#". Only the low 16 bits of the
            // value are kept, so 65537 becomes 1.
            if (i + 2 < n && s[i + 1] == u'#' && IsDigit(s[i + 2])) {
                size_t j = i + 2;
                uint32_t value = 0;
                while (j < n && IsDigit(s[j]))
                    value = value * 10 + uint32_t(s[j++] - u'0');
                // Without the ';' the reference is not decoded: "&#12x" becomes "12x".
                if (j < n && s[j] == u';') {
                    out += char16_t(value & 0xFFFF);
                    i = j + 1;
                } else {
                    out.append(s + i + 2, j - i - 2); // the digits stay, '&' and '#' go
                    i = j;
                }
                continue;
            }
            bool found = false;
            // The compare is case-sensitive and includes the ';', and the first entry in table
            // order that matches is used.
            for (const Entity& e : kEntities) {
                const size_t len = std::char_traits<char16_t>::length(e.name);
                if (i + 1 + len <= n && std::char_traits<char16_t>::compare(s + i + 1, e.name, len) == 0) {
                    out += e.value;
                    i += 1 + len;
                    found = true;
                    break;
                }
            }
            // An unknown name keeps its '&', and scanning resumes at the unit after it.
            if (!found) out += s[i++];
            continue;
        }
        // A backslash only has a meaning before one of these units; in every other case it is
        // copied like any other unit.
        if (c == u'\\' && i + 1 < n) {
            const char16_t next = s[i + 1];
            if (next == u'"' || next == u'\'' || next == u'\\') {
                out += next;
                i += 2;
                continue;
            }
            // \n and \r become a <br> tag. Clean runs before tag scanning, so LayoutLines later
            // reads it as a line break.
            if (next == u'n' || next == u'r') {
                out += u"<br>";
                i += 2;
                continue;
            }
            // \t produces nothing.
            if (next == u't') {
                i += 2;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Every later AddItem goes into the line made here, because AddItem always appends to
// lines_.back().
oxRichLine* oxRichText::NewLine() {
    auto line = std::make_unique<oxRichLine>();
    line->rtlEnabled = rtlEnabled_;
    lines_.push_back(std::move(line));
    return lines_.back().get();
}

// AddItem always writes to the last line, so NewLine must be called before it whenever a wrap
// starts a new line.
void oxRichText::AddItem(std::unique_ptr<oxRichItem> item) {
    oxRichLine* line = lines_.back().get();
    line->items.push_back(std::move(item));
    // Marks the line's display order as stale so that GetItem rebuilds it.
    line->displayValid = false;
}

// Adds a measured piece of text to the last line. Blanks that come before the line's first content
// are dropped. The rest is stored as items that carry a direction class for Orderer.
void oxRichText::AddRun(Scan& scan, const char16_t* text, size_t length, const SIZE& measured) {
    oxRichLine* line = lines_.back().get();
    SIZE size = measured;
    // Until something visible has been placed, leading blanks are not counted in the line's width.
    if (!line->contentStarted) {
        size_t skip = 0;
        while (skip < length && IsBlank(text[skip]))
            ++skip;
        if (skip == length) {
            // Only blanks on an empty line: an empty item keeps the line's height.
            if (line->items.empty() && length) {
                // The empty-text item only gives the line its height; later blank-only runs on the
                // same line add nothing.
                auto item = std::make_unique<oxRichItem>();
                item->style = scan.current;
                item->direction = kRichNeutral;
                item->height = size.cy;
                item->baseline = scan.metrics.tmAscent;
                line->height = std::max(line->height, size.cy);
                AddItem(std::move(item));
            }
            return;
        }
        if (skip) {
            text += skip;
            length -= skip;
            // `measured` covered the dropped blanks, so the remainder is measured again from the
            // prepared prefix widths.
            size = scan.Measure(text, length);
        }
        line->contentStarted = true;
    }
    if (!length) return;
    line->width += size.cx;
    line->height = std::max(line->height, size.cy);

    // `whole` passes a size already known for exactly this piece; when it is null, Measure
    // computes the size from the prefix widths.
    auto push = [&](const char16_t* p, size_t n, int32_t direction, const SIZE* whole) {
        if (!n) return;
        auto item = std::make_unique<oxRichItem>();
        item->text.assign(p, n);
        item->style = scan.current;
        item->direction = direction;
        const SIZE s = whole ? *whole : scan.Measure(p, n);
        item->width = s.cx;
        item->height = s.cy;
        item->baseline = scan.metrics.tmAscent;
        AddItem(std::move(item));
    };
    // The class decides how the run is split; see TextClass above.
    const int textClass = TextClass(text, length);
    // Without right-to-left support each run is one item, which is right-to-left only when the run
    // holds nothing but right-to-left text.
    if (!rtlEnabled_) {
        push(text, length, textClass == 0 ? kRichRtl : kRichLtr, &size);
        return;
    }
    // Classes 0, 1 and 3 are each of a single kind, and the class number itself is stored as the
    // item's direction.
    if (textClass <= 3) {
        size_t blanks = 0;
        while (blanks < length && IsBlank(text[blanks]))
            ++blanks;
        // Leading blanks get their own item so Orderer can place them apart from the text. A
        // blank-only run never reaches this point, because TextClass gives it 6.
        if (blanks && blanks < length) {
            push(text, blanks, kRichBlank, nullptr);
            push(text + blanks, length - blanks, textClass, nullptr);
        } else {
            push(text, length, textClass, &size);
        }
        return;
    }
    // Mixed scripts, and with class 6 brackets too: cut into pieces of one kind each.
    enum Kind { kR, kL, kNum, kSignK, kBlankK, kPunctK, kOpenK, kCloseK };
    // Classifies one unit. `previous` is the kind of the last non-blank piece, so "abc !" still
    // counts '!' as punctuation.
    auto kindOf = [&](size_t i, int previous) -> int {
        const char16_t c = text[i];
        if (IsBlank(c)) return kBlankK;
        if (IsRtlChar(c)) return kR;
        if (c == u'+' || c == u'-') return kSignK;
        if ((c == u'?' || c == u'!' || c == u'\'' || c == u'.') && (previous == kL || previous == kPunctK)) return kPunctK;
        // Only in class 6 are brackets and digits set apart; in class 5 there are none to set
        // apart.
        if (textClass == 6) {
            if (IsBracket(c)) return IsOpening(c) ? kOpenK : kCloseK;
            if (IsDigit(c)) return kNum;
        }
        return kL;
    };
    // Indexed by Kind, so the order of its entries must match the enum.
    static constexpr int32_t kDirection[] = {kRichRtl,   kRichLtr,         kRichNumber,       kRichSign,
                                             kRichBlank, kRichPunctuation, kRichOpenBracket, kRichCloseBracket};
    size_t start = 0;
    // Example with class 6 and "abc (12)": the pieces become "abc" (Ltr), " " (Blank), "("
    // (OpenBracket), "12" (Number) and ")" (CloseBracket).
    int kind = kindOf(0, -1), lastText = -1;
    for (size_t i = 1; i <= length; ++i) {
        // Blanks are looked through: after a blank, punctuation is judged by the text before it.
        const int previous = kind == kBlankK ? lastText : kind;
        const int next = i < length ? kindOf(i, previous) : -1;
        // Signs, punctuation and brackets stand alone; other kinds run on.
        const bool single = kind == kSignK || kind == kPunctK || kind == kOpenK || kind == kCloseK;
        // A piece is emitted when the kind changes, at the end of the run, or after each
        // single-unit kind.
        if (i == length || next != kind || single) {
            push(text + start, i - start, kDirection[kind], nullptr);
            if (kind != kBlankK) lastText = kind;
            start = i;
            kind = next;
        }
    }
}

// Places an embedded box as one item. It wraps before the box when the line already has content
// and the box would overflow, and wraps after it when the line is then wider than the wrap width,
// so following text does not join an overfull line.
void oxRichText::AddBoxItem(Scan& scan, oxRichItem::Kind kind, oxBox* box, int32_t width, int32_t height) {
    oxRichLine* line = lines_.back().get();
    if (scan.wrap > 0 && line->contentStarted && line->width + width > scan.wrap) line = NewLine();
    auto item = std::make_unique<oxRichItem>();
    item->kind = kind;
    item->box = box;
    item->style = scan.current;
    item->direction = kRichNeutral;
    item->width = width;
    item->height = height;
    // The baseline equals the height, so the box's bottom sits on the text baseline.
    item->baseline = height;
    line->width += width;
    line->height = std::max(line->height, height);
    line->contentStarted = true;
    AddItem(std::move(item));
    if (scan.wrap > 0 && line->width > scan.wrap) NewLine();
}

// Lays out a stretch of text that holds no tags in the current style, breaking it at blanks to fit
// scan.wrap. It cuts a word only when that word is wider than the whole wrap width.
void oxRichText::AddStretch(Scan& scan, const char16_t* text, size_t length) {
    if (!length) return;
    scan.Use(scan.current);
    scan.Prepare(text, length);
    const int32_t W = scan.wrap;
    while (length) {
        oxRichLine* line = lines_.back().get();
        const SIZE size = scan.Measure(text, length);
        // With no wrap, or when the rest fits on the current line, everything left goes in as one
        // run.
        if (W == -1 || line->width + size.cx <= W) {
            AddRun(scan, text, length, size);
            return;
        }
        const bool hasContent = line->contentStarted;
        // Example: W 100 and line width 40 give room 60. For "hello world" at 10 per unit, the
        // loop finds the blank at k 5, stops at k 7 (70 > 60), puts "hello" on this line and
        // continues "world" on a new one.
        const int32_t room = W - line->width;
        // The last space whose preceding text still fits.
        size_t space = length;
        // Advance(text, k) is the width of the k units before text[k], so a blank at k is a break
        // point whose preceding text fits in room.
        for (size_t k = 0; k < length; ++k) {
            if (scan.Advance(text, k) > room) break;
            if (IsBlank(text[k])) space = k;
        }
        // A break at 0 on a line without content would place nothing, so that case goes on to the
        // word placement below.
        if (space < length && (space > 0 || hasContent)) {
            if (space) AddRun(scan, text, space, scan.Measure(text, space));
            while (space < length && IsBlank(text[space]))
                ++space;
            text += space;
            length -= space;
            // A new line is started only when text remains, so a stretch that ends in blanks
            // leaves no empty trailing line.
            if (length) scan.Use(scan.current), NewLine();
            continue;
        }
        // No break fits: the first word moves to a line of its own, or is cut when even that is too
        // narrow for it.
        size_t lead = 0;
        // Blanks that fit nowhere else are handed to AddRun, which drops them on an empty line.
        while (lead < length && IsBlank(text[lead]))
            ++lead;
        // Reached only when the blanks reach the end of the text.
        if (lead == length) {
            AddRun(scan, text, length, size);
            return;
        }
        // The first word's end, looked for only as far as the width reaches.
        size_t wordEnd = lead;
        // Grows the word while it stays within the full width W, since on a fresh line it gets the
        // whole width.
        while (wordEnd < length && !IsBlank(text[wordEnd]) && scan.Advance(text + lead, wordEnd + 1 - lead) <= W)
            ++wordEnd;
        // True when the whole word fits within W.
        const bool wordFits = wordEnd == length || IsBlank(text[wordEnd]);
        // A word on a line that already has content moves to a new line. If the word fits, the
        // loop places it there on its next pass.
        if (hasContent) {
            NewLine();
            if (wordFits) {
                text += lead;
                length -= lead;
                continue;
            }
        }
        text += lead;
        length -= lead;
        // Cuts as many units as fit within W; at least one is always taken so the loop makes
        // progress. With W 25 and units of 10, "abcdef" puts "ab" on this line, and "cdef" goes on
        // in the next pass.
        size_t fit = 0;
        while (fit < length && scan.Advance(text, fit + 1) <= W)
            ++fit;
        fit = std::max<size_t>(fit, 1);
        AddRun(scan, text, fit, scan.Measure(text, fit));
        text += fit;
        length -= fit;
        if (length) NewLine();
    }
}

// Takes each box out of owner_ and destroys it through its scene, or releases it when it has no
// scene.
void oxRichText::DestroyLinks(std::vector<oxBox*>& links) {
    for (oxBox* box : links) {
        // Null slots are boxes MakeLink took over for reuse, and they must survive.
        if (!box) continue;
        oxBoxScene* scene = box->GetScene();
        // Without owner_ nothing is removed, so nothing is destroyed.
        oxBox* removed = owner_ ? owner_->RemoveChild(box, false) : nullptr;
        if (removed && scene)
            scene->DestroyBox(removed);
        else if (removed)
            removed->Release();
    }
    links.clear();
}

// Destroys every cached image box and empties the cache, so the next layout creates image boxes
// afresh.
void oxRichText::ClearImages() {
    for (auto& [key, box] : images_) {
        oxBoxScene* scene = box->GetScene();
        // An image box is taken out of whatever parent holds it; an image with no parent is
        // destroyed directly.
        oxBox* removed = box->GetParent() ? box->GetParent()->RemoveChild(box, false) : box;
        if (scene)
            scene->DestroyBox(removed);
        else
            removed->Release();
    }
    images_.clear();
}

// Turns `<a ...>text</a>` into a link box item and returns false when it cannot. The text between
// the tags is not scanned for markup, because *resume points just past "</a>".
bool oxRichText::MakeLink(Scan& scan, size_t tagStart, size_t tagEnd, size_t* resume) {
    const std::u16string& s = cleaned_;
    // tagEnd is the first '>' at or after the tag; when there is none it is the text's length, and
    // the tag is refused.
    if (tagEnd >= s.size() || s[tagEnd] != u'>') return false;
    // A '<' inside the opening tag means it is not taken as a link.
    for (size_t k = tagStart + 1; k < tagEnd; ++k)
        if (s[k] == u'<') return false;
    // The closing tag, found once for every link that opens before it.
    if (!scan.nextLinkCloseKnown || scan.nextLinkClose < tagEnd) {
        // Searching from just past the current tag means a cached close that lies before this tag
        // is never reused.
        size_t k = tagEnd + 1;
        for (; k + 4 <= s.size(); ++k)
            if (s[k] == u'<' && s[k + 1] == u'/' && Lower(s[k + 2]) == u'a' && s[k + 3] == u'>') break;
        // When there is no close, the text's length is cached. That value is never below a later
        // tagEnd, so later links skip the search and are refused at once.
        scan.nextLinkClose = k + 4 <= s.size() ? k : s.size();
        scan.nextLinkCloseKnown = true;
    }
    // A link without a closing tag falls back to a style change in LayoutLines.
    if (scan.nextLinkClose >= s.size()) return false;
    std::u16string href, title;
    const char16_t* begin = s.data() + tagStart;
    const char16_t* end = s.data() + tagEnd;
    // href is required; title is optional.
    if (!AttributeValue(begin, end, u"href", kLongValue, &href)) return false;
    const bool hasTitle = AttributeValue(begin, end, u"title", kLongValue, &title);
    // The link text is taken as it stands, with any tags inside it shown as text.
    const std::u16string text = s.substr(tagEnd + 1, scan.nextLinkClose - tagEnd - 1);
    oxRichStyle underlined = scan.current;
    underlined.underline = true;
    // Measured underlined, as the link box shows it.
    SIZE measured = scan.MeasureAlone(underlined, text);
    // A link wider than the wrap width keeps within it, its text ending in dots.
    const bool crop = scan.wrap > 0 && measured.cx > scan.wrap;
    // The link is given the wrap width, and the crop style set below makes its text end in dots.
    if (crop) measured.cx = scan.wrap;
    // The look decides reuse: href, text, title, current style and cropping must all match.
    const LinkLook look{href, text, hasTitle ? title : std::u16string(), scan.current, crop};
    // A link that comes again unchanged keeps its box from the last layout, unlike the device's
    // text, which made every one anew: a press or the focus on it (which lay this text out again)
    // stays on the box, so that the release lands on the box pressed and makes its click.
    const size_t index = links_.size();
    // Links are matched by position: the nth link of this layout is compared only with the nth
    // link of the last one.
    oxBox* box = nullptr;
    // The nth slot of earlierLinks_ can only be null if an earlier entry in the list is missing,
    // since MakeLink moves through the list forward.
    if (index < earlierLinks_.size() && earlierLinks_[index] && earlierLooks_[index] == look) {
        box = earlierLinks_[index];
        // Clearing the slot keeps the DestroyLinks call that follows LayoutLines in Layout from
        // destroying the reused box.
        earlierLinks_[index] = nullptr;
    } else {
        oxBoxScene* scene = owner_ ? owner_->GetScene() : nullptr;
        box = scene ? scene->CreateBox(kAtomBoxNamespace, kAtomSimpleText) : nullptr;
        // Without a scene there is no box, and the tag falls back to being a style change.
        if (!box) return false;
        // Laid out by this text, as images are: its own changes queue no layout of their own.
        box->SetChangeFlag(kChangeLayoutRoot, false);
        // Each attribute is set once, when the box is made; a box that is reused keeps the
        // attributes it already has.
        box->SetAttribute(kAtomAccRole, u"link", true, false);
        box->SetAttribute(kAtomAccName, text.c_str(), true, false);
        box->SetAttribute(kAtomHref, href.c_str(), true, false);
        if (hasTitle) box->SetAttribute(kAtomTooltip, title.c_str(), true, false);
        box->SetFocusMode(2);
        box->SetStyle(u"cursor", u"pointer");
        box->SetStyle(u"strokeWidth", u"1");
        box->SetStyle(u"strokeLayer", u"above");
        box->SetStyle(u"strokePattern", u"solid");
        if (!scan.current.face.empty()) box->SetStyle(u"fontFamily", scan.current.face.c_str());
        // The integer size written out as UTF-16 digits, so 21 becomes u"21".
        const std::u16string size = [&] {
            std::u16string t;
            for (char c : std::to_string(scan.current.size))
                t += char16_t(c);
            return t;
        }();
        box->SetStyle(u"fontSize", size.c_str());
        box->SetStyle(u"fontBold", scan.current.bold ? u"true" : u"false");
        box->SetStyle(u"fontItalics", scan.current.italic ? u"true" : u"false");
        box->SetStyle(u"fontUnderline", scan.current.underline ? u"true" : u"false");
        box->SetStyle(u"textColor", u"blue");
        if (crop) box->SetStyle(u"crop", u"right");
        box->SetAttribute(kAtomValue, text.c_str(), true, false);
        // owner_ is non-null here, because the scene that made the box came from it.
        owner_->AddChild(box);
    }
    links_.push_back(box);
    linkLooks_.push_back(look);
    // The size measured here is the one used for wrapping, not one reported by the box.
    AddBoxItem(scan, oxRichItem::kLink, box, measured.cx, measured.cy);
    *resume = scan.nextLinkClose + 4;
    return true;
}

// Turns `<img ...>` with a non-empty quoted src into an image item. Its box is looked up in
// images_ by src, alt, width and height, so the same attributes give the same box again on a later
// layout.
bool oxRichText::MakeImage(Scan& scan, size_t tagStart, size_t tagEnd) {
    const std::u16string& s = cleaned_;
    const char16_t* begin = s.data() + tagStart;
    // tagEnd equals the text's length when the tag has no '>'.
    const char16_t* end = s.data() + std::min(tagEnd, s.size());
    std::u16string src, alt, widthText, heightText;
    if (!AttributeValue(begin, end, u"src", kLongValue, &src) || src.empty()) return false;
    AttributeValue(begin, end, u"alt", kLongValue, &alt);
    // A width or height that is missing, or that does not parse, gives 0.
    const int width = AttributeValue(begin, end, u"width", kShortValue, &widthText) ? DecimalValue(widthText) : 0;
    const int height = AttributeValue(begin, end, u"height", kShortValue, &heightText) ? DecimalValue(heightText) : 0;
    // For example, src "a.png", no alt, width 0 and height 20 make the key "a.png::0:20".
    std::u16string key = src + u":" + alt + u":";
    for (char c : std::to_string(width) + ":" + std::to_string(height))
        key += char16_t(c);
    oxBox* box = nullptr;
    // A cached box is used as it is; its src is only set when it is created.
    if (auto it = images_.find(key); it != images_.end()) {
        box = it->second;
    } else {
        oxBoxScene* scene = owner_ ? owner_->GetScene() : nullptr;
        box = scene ? scene->CreateBox(kAtomBoxNamespace, kAtomImage) : nullptr;
        if (!box) return false;
        images_[key] = box;
        box->SetAttribute(kAtomSrc, src.c_str(), true, false);
        box->SetChangeFlag(kChangeLayoutRoot, false);
        // The new image does not queue layout for itself; owner_ is flagged instead, as the code
        // that lays it out.
        owner_->SetChangeFlag(kChangeLayoutRoot, true);
    }
    int32_t w = width, h = height;
    // If either size is zero, both come from the image's natural size. A box that is not an
    // oxImageBox gives 0 by 0.
    if (w == 0 || h == 0) {
        auto* image = dynamic_cast<oxImageBox*>(box);
        const oxPoint natural = image ? image->GetImageSize() : oxPoint{};
        w = natural.x;
        h = natural.y;
    }
    // The box is sized only when both sizes are positive; otherwise it keeps whatever size it had.
    if (w > 0 && h > 0) {
        box->SetBoxSize({w, h});
        box->SetContentSize({w, h});
    }
    // A box taken from the cache may already be a child of owner_, and is only added when it is
    // not.
    if (box->GetParent() != owner_) owner_->AddChild(box);
    box->SetAttribute(kAtomTooltip, alt.c_str(), true, false);
    // Negative sizes from the attributes count as 0 for wrapping.
    AddBoxItem(scan, oxRichItem::kImage, box, std::max(w, 0), std::max(h, 0));
    return true;
}

// Lays out again at a given width while keeping link boxes that come again unchanged. The order
// matters: leftovers from the last call are destroyed first, the current links become the earlier
// ones that MakeLink can take over, and whatever it did not take is destroyed at the end.
void oxRichText::Layout(int32_t wrapWidth) {
    DestroyLinks(earlierLinks_);
    earlierLinks_.swap(links_);
    earlierLooks_.swap(linkLooks_);
    // The new looks are built up afresh by MakeLink, in step with links_.
    linkLooks_.clear();
    LayoutLines(wrapWidth);
    DestroyLinks(earlierLinks_); // those that did not come again
    earlierLooks_.clear();
}

// Rebuilds lines_ from source_ using the current style stack. Text between tags is added a stretch
// at a time, and each recognised tag is removed from the flow.
void oxRichText::LayoutLines(int32_t wrapWidth) {
    lines_.clear();
    // -1 means no wrapping; any other width below 1 leaves no lines at all.
    if (wrapWidth <= 0 && wrapWidth != -1) return;
    cleaned_ = Clean(source_.data(), source_.size());
    Scan scan;
    scan.wrap = wrapWidth;
    scan.quality = quality_;
    // stack[0] is base_, and popStyle never removes it.
    scan.stack.push_back(base_);
    scan.current = base_;
    NewLine();
    // The owner's html version attribute, which is 0 when missing; images are only recognised at
    // version 1 or above.
    const int htmlVer = [&] {
        const WCHAR* v = owner_ ? owner_->GetAttributeText(kAtomHtmlVer) : nullptr;
        return v ? _wtoi(v) : 0;
    }();
    auto pushStyle = [&](const oxRichStyle& style) {
        scan.stack.push_back(style);
        scan.current = style;
    };
    // An unmatched closing tag resets the current style to the bottom entry, which is never
    // removed.
    auto popStyle = [&] {
        if (scan.stack.size() > 1) scan.stack.pop_back();
        scan.current = scan.stack.back();
    };

    const std::u16string& s = cleaned_;
    const size_t n = s.size();
    size_t runStart = 0;
    for (size_t i = 0; i < n;) {
        if (s[i] != u'<') {
            ++i;
            continue;
        }
        int tag = kTagNone;
        // The first entry in table order that matches is taken.
        for (int t = 1; t < int(sizeof kTags / sizeof kTags[0]); ++t) {
            const size_t chars = size_t(kTags[t].chars);
            if (i + 1 + chars <= n && SameNoCase(s.data() + i + 1, kTags[t].text, chars)) {
                tag = t;
                break;
            }
        }
        // Inside pre, only </pre> is read as a tag; every other tag stays in the text.
        if (scan.pre && tag != kTagPreOff) tag = kTagNone;
        // Below version 1, img tags stay as text.
        if (tag == kTagImage && htmlVer < 1) tag = kTagNone;
        if (tag == kTagNone) {
            ++i;
            continue;
        }
        // The text before the tag is flushed in the current style before the tag changes it.
        AddStretch(scan, s.data() + runStart, i - runStart);
        // A tag without its '>' runs to the end of the text.
        size_t end = s.find(u'>', i);
        // Without a '>', `next` becomes the text's length and the rest of the text is consumed.
        if (end == std::u16string::npos) end = n;
        size_t next = std::min(end + 1, n);
        switch (tag) {
        case kTagBr:
            NewLine();
            break;
        case kTagBold:
        case kTagBoldOff:
        case kTagItalic:
        case kTagItalicOff:
        case kTagUnderline:
        // These tags replace the top entry instead of pushing one. With stack [base], <b> gives
        // [base, B], <i> gives [base, BI], and </b> gives [base, I].
        case kTagUnderlineOff: {
            oxRichStyle style = scan.current;
            if (tag == kTagBold || tag == kTagBoldOff) style.bold = tag == kTagBold;
            if (tag == kTagItalic || tag == kTagItalicOff) style.italic = tag == kTagItalic;
            if (tag == kTagUnderline || tag == kTagUnderlineOff) style.underline = tag == kTagUnderline;
            if (scan.stack.size() > 1) scan.stack.pop_back();
            pushStyle(style);
            break;
        }
        case kTagFont: {
            oxRichStyle style = scan.current;
            std::u16string value;
            const char16_t* b = s.data() + i;
            const char16_t* e = s.data() + end;
            // The face is limited to 31 units.
            if (AttributeValue(b, e, u"face", kShortValue, &value)) style.face = value.substr(0, 31);
            uint32_t color = 0;
            // A colour that does not parse keeps the current one rather than turning white.
            if (AttributeValue(b, e, u"color", kShortValue, &value) && ParseColor(value.c_str(), &color))
                style.color = color;
            // The size value is multiplied by 7, so size="3" gives 21, and a value that does not
            // parse gives 0.
            if (AttributeValue(b, e, u"size", kShortValue, &value)) style.size = DecimalValue(value) * 7;
            pushStyle(style);
            break;
        }
        // </font> and </a> each pop one entry, whichever tag pushed it.
        case kTagFontOff:
        case kTagLinkOff:
            popStyle();
            break;
        // On success, scanning resumes after "</a>", so the link text does not appear again as
        // plain text.
        case kTagLink: {
            size_t resume = 0;
            if (MakeLink(scan, i, end, &resume)) {
                next = resume;
            } else {
                // When no link box is made, the text after the tag is drawn in link colour,
                // underlined, until a closing tag pops the style.
                oxRichStyle style = scan.current;
                style.color = kLinkBlue;
                style.underline = true;
                pushStyle(style);
            }
            break;
        }
        case kTagPre:
            scan.pre = true;
            break;
        case kTagPreOff:
            scan.pre = false;
            break;
        case kTagImage:
            if (!MakeImage(scan, i, end)) {
                // Shown as text.
                runStart = i;
                // Setting runStart to the tag keeps its text in the next stretch, and stepping
                // past the '<' lets the scan move on.
                ++i;
                continue;
            }
            break;
        default:
            break;
        }
        // The tag's own text is skipped: the next stretch starts after it.
        i = runStart = next;
    }
    // Whatever follows the last tag is the final stretch.
    AddStretch(scan, s.data() + runStart, n - runStart);
}

// The width is that of the widest line, and the height is the sum of all line heights.
oxPoint oxRichText::GetSize() const {
    oxPoint size{0, 0};
    for (const auto& line : lines_) {
        size.x = std::max(size.x, line->width);
        size.y += line->height;
    }
    return size;
}

// Returns the embedded box whose placed rectangle holds the point. Images are checked before
// links, so an image wins where both overlap.
oxBox* oxRichText::HitTestEmbedded(const oxPoint& point) const {
    for (const auto& [key, box] : images_) {
        for (const auto& line : lines_)
            for (const auto& item : line->items)
                if (item->box == box && item->placed.Contains(point)) return box;
    }
    // Links are found through their items, so a link box still counts only where its item was
    // placed.
    for (const auto& line : lines_)
        for (const auto& item : line->items)
            if (item->kind == oxRichItem::kLink && item->placed.Contains(point)) return item->box;
    return nullptr;
}

// `index` counts positions in display order, not in the order items were added.
oxRichItem* oxRichText::GetItem(int line, int index, int32_t base) {
    if (line < 0 || line >= GetLineCount()) return nullptr;
    oxRichLine* l = lines_[size_t(line)].get();
    if (index < 0 || index >= l->GetItemCount()) return nullptr;
    // The order is rebuilt when items were added since it was last built, or when the base
    // direction asked for differs.
    if (!l->displayValid || l->displayBase != base) BuildDisplayOrder(l, base);
    // The display list holds each item once, so it always has as many entries as items.
    return index < int(l->display.size()) ? l->display[size_t(index)] : nullptr;
}

namespace {

// Places a line's items into display order for one base direction: each item is appended or
// inserted at a remembered position, which reverses the stretches of the other direction.
class Orderer {
public:
    // Holds the line's items by reference; it only reorders pointers and sets mirroring.
    Orderer(const std::vector<std::unique_ptr<oxRichItem>>& items, bool rtl) : items_(items), rtl_(rtl) {}

    // Orders items from `i` into `out`; inside a group it stops at its closing bracket (returned in
    // `*i`) and counts the group's balance.
    void Run(size_t* i, bool inGroup, std::vector<oxRichItem*>& out, int* balance) {
        // Each call, including each group level, keeps its own stretch and number state.
        State st;
        while (*i < items_.size()) {
            oxRichItem* item = items_[*i].get();
            const int32_t c = item->direction;
            // The closing bracket is left at *i for PlaceGroup to take.
            if (c == kRichCloseBracket && inGroup) return;
            // The balance is counted only inside groups: left-to-right text adds one, and
            // right-to-left text subtracts one.
            if (balance) {
                if (c == kRichLtr) ++*balance;
                // In a right-to-left base, neutral items and direction values above
                // kRichPunctuation or below zero also count toward the base direction.
                if (c == kRichRtl || (rtl_ && (c == kRichNeutral || c > kRichPunctuation || c < 0))) --*balance;
            }
            // Brackets nested deeper than this are placed as neutral items, keeping the stack bounded.
            if (c == kRichOpenBracket && depth_ < kMaxGroupDepth) {
                // depth_ is shared by the whole recursion, so the limit holds for nested groups at
                // any level.
                ++depth_;
                PlaceGroup(i, out, st);
                --depth_;
                continue;
            }
            // Blanks and punctuation outside a stretch simply follow what came before them.
            if ((c == kRichBlank || c == kRichPunctuation) && st.stretch)
                PlaceInStretch(*i, item, out, st);
            else if (c == kRichBlank || c == kRichPunctuation)
                out.push_back(item);
            else if (rtl_)
                PlaceRtl(*i, item, out, st);
            else
                PlaceLtr(*i, item, out, st);
            ++*i;
        }
    }

private:
    // stretch means a run in the direction opposite the base is open and starts at out[s]. Items
    // inserted at s come before the earlier ones, which reverses the run.
    struct State {
        bool stretch = false;
        size_t s = 0;
        bool numbers = false;
        size_t r = 0; // the number run's start (right-to-left base) or its last number (left-to-right)
    };

    // Appends the first item of a stretch of the direction opposite the base.
    static void OpenStretch(std::vector<oxRichItem*>& out, oxRichItem* item, State& st) {
        // s records the run's first position; later items of the run are inserted there.
        out.push_back(item);
        st.stretch = true;
        st.s = out.size() - 1;
    }

    // The first number inside a stretch: at its start, where the run of numbers begins.
    void StartNumbersAtStretch(std::vector<oxRichItem*>& out, oxRichItem* item, State& st) {
        // For example, in a left-to-right base with out [X] and s at 0, the number goes to
        // position 0 and r becomes 0.
        Insert(out, st.s, item, st, true);
        st.numbers = true;
        st.r = st.s;
    }

    // Returns -1 past the end, so the checks on following items simply fail on the line's last
    // item.
    int32_t ClassAt(size_t i) const { return i < items_.size() ? items_[i]->direction : -1; }

    // Positions past the end append; other members' insertions keep r on the same number.
    void Insert(std::vector<oxRichItem*>& out, size_t at, oxRichItem* item, State& st, bool numberMember) {
        out.insert(out.begin() + ptrdiff_t(std::min(at, out.size())), item);
        // For example, with r 3, an insert at 2 moves r to 4.
        if (st.numbers && !numberMember && at <= st.r) ++st.r;
    }

    // Blanks and punctuation inside a stretch.
    void PlaceInStretch(size_t i, oxRichItem* item, std::vector<oxRichItem*>& out, State& st) {
        // A blank or sign stays on the base side when base-direction text follows it, directly or
        // after an apostrophe. Punctuation stays there unless the next non-blank item belongs to
        // the stretch's direction. Everything else joins the stretch at s.
        const int32_t baseText = rtl_ ? kRichRtl : kRichLtr;
        bool append;
        if (item->direction == kRichBlank || item->direction == kRichSign) {
            const int32_t next = ClassAt(i + 1);
            const bool apostrophe = next == kRichPunctuation && items_[i + 1]->text == u"'";
            append = next == baseText || (apostrophe && ClassAt(i + 2) == baseText);
        } else {
            size_t k = i + 1;
            while (ClassAt(k) == kRichBlank)
                ++k;
            const int32_t next = ClassAt(k);
            append = !(rtl_ ? (next == kRichLtr || next == kRichNumber) : next == kRichRtl);
        }
        if (append)
            out.push_back(item);
        else
            Insert(out, st.s, item, st, false);
    }

    // In a right-to-left base, left-to-right items form the stretch. Items A, B and C give [A],
    // then [B, A], then [C, B, A] in out.
    void PlaceRtl(size_t i, oxRichItem* item, std::vector<oxRichItem*>& out, State& st) {
        switch (item->direction) {
        case kRichLtr:
            if (st.stretch)
                Insert(out, st.s, item, st, false);
            else
                OpenStretch(out, item, st);
            st.numbers = false;
            break;
        // Outside a stretch, the first number is appended and remembered in r, and later numbers
        // are inserted at r: 1 then 2 gives [2, 1].
        case kRichNumber:
            if (st.numbers) {
                Insert(out, st.r, item, st, true);
            } else if (st.stretch) {
                StartNumbersAtStretch(out, item, st);
            } else {
                out.push_back(item);
                st.numbers = true;
                st.r = out.size() - 1;
            }
            break;
        // A sign joins an open number run. Outside any run, it starts one only when a number comes
        // right after it.
        case kRichSign:
            if (st.numbers) {
                Insert(out, st.r, item, st, true);
            } else if (st.stretch) {
                PlaceInStretch(i, item, out, st);
            } else {
                out.push_back(item);
                if (ClassAt(i + 1) == kRichNumber) {
                    st.numbers = true;
                    st.r = out.size() - 1;
                }
            }
            break;
        // A closing bracket is mirrored when no stretch is open, or when it ends the line right
        // after left-to-right text; otherwise it joins the stretch.
        case kRichCloseBracket: {
            const bool lastAfterLtr = i + 1 == items_.size() && i > 0 && ClassAt(i - 1) == kRichLtr;
            if (!st.stretch || lastAfterLtr) {
                SetMirrored(item, true);
                out.push_back(item);
            } else {
                Insert(out, st.s, item, st, false);
            }
            break;
        }
        // Right-to-left text and any other kind follow in base order and close both the stretch
        // and the number run.
        default:
            out.push_back(item);
            st.stretch = st.numbers = false;
            break;
        }
    }

    // In a left-to-right base, right-to-left items form the stretch. Numbers inside it keep their
    // own order: with out [X], 1 then 2 give [1, X] and then [1, 2, X].
    void PlaceLtr(size_t i, oxRichItem* item, std::vector<oxRichItem*>& out, State& st) {
        switch (item->direction) {
        case kRichRtl:
            if (st.stretch) {
                Insert(out, st.s, item, st, false);
                st.numbers = false;
            } else {
                OpenStretch(out, item, st);
            }
            break;
        case kRichNumber:
            if (st.stretch && st.numbers) {
                Insert(out, st.r + 1, item, st, true);
                ++st.r;
            } else if (st.stretch) {
                StartNumbersAtStretch(out, item, st);
            } else {
                out.push_back(item);
            }
            break;
        case kRichSign:
            if (st.stretch && st.numbers) {
                Insert(out, st.r + 1, item, st, true);
                ++st.r;
            } else {
                out.push_back(item);
                st.stretch = st.numbers = false;
            }
            break;
        default:
            // Any other item joins the stretch only when right-to-left text follows it directly;
            // otherwise it ends the stretch.
            if (st.stretch && ClassAt(i + 1) == kRichRtl) {
                Insert(out, st.s, item, st, false);
            } else {
                out.push_back(item);
                st.stretch = st.numbers = false;
            }
            break;
        }
    }

    // shown holds the mirrored text only while mirrored is set.
    static void SetMirrored(oxRichItem* item, bool on) {
        item->mirrored = on;
        item->shown.clear();
        if (on)
            for (char16_t c : item->text)
                item->shown += Mirror(c);
    }

    // A bracketed group, built into its own list and placed as one unit.
    void PlaceGroup(size_t* i, std::vector<oxRichItem*>& out, State& st) {
        // The opening bracket starts out unmirrored; the cases below may mirror it again.
        oxRichItem* open = items_[*i].get();
        SetMirrored(open, false);
        ++*i;
        std::vector<oxRichItem*> group;
        int balance = 0;
        oxRichItem* close = nullptr;
        if (*i >= items_.size()) {
            // A bracket that ends the line is a neutral group of its own.
            if (rtl_ && !st.stretch) SetMirrored(open, true);
            // Placed alone, its balance is 0, so it joins an open stretch or is appended.
            group.push_back(open);
        } else {
            // The inner items are ordered with their own state and balance.
            Run(i, true, group, &balance);
            if (*i < items_.size()) {
                close = items_[*i].get();
                SetMirrored(close, false);
                ++*i;
            }
            // In a left-to-right base the group reads open, content, close.
            if (!rtl_) {
                group.insert(group.begin(), open);
                if (close) group.push_back(close);
            } else if (close) {
                // In a right-to-left base the pair is placed the other way round, close first and
                // open last.
                group.insert(group.begin(), close);
                group.push_back(open);
            } else if (balance >= 0 && st.stretch) {
                // An unclosed group with no leaning against the base goes inside the open stretch
                // with its bracket last.
                group.push_back(open);
            } else {
                // Otherwise the unclosed bracket is mirrored and placed first.
                SetMirrored(open, true);
                group.insert(group.begin(), open);
            }
        }
        // The balance picks the side. In a right-to-left base, "(abc)" has balance +1 and goes
        // with the stretch, while a balance of 0 leaves the group neutral.
        const bool towardStretch = rtl_ ? balance > 0 : balance < 0; // the direction opposite the base
        const bool withBase = rtl_ ? balance < 0 : balance > 0;
        if (towardStretch) {
            if (st.stretch) {
                InsertBlock(out, st.s, group, st);
            } else {
                st.stretch = true;
                st.s = out.size();
                out.insert(out.end(), group.begin(), group.end());
            }
        } else if (withBase) {
            out.insert(out.end(), group.begin(), group.end());
            st.stretch = false;
        } else if (st.stretch) {
            InsertBlock(out, st.s, group, st);
        } else {
            out.insert(out.end(), group.begin(), group.end());
        }
        st.numbers = false;
    }

    // The group goes in as one block at `at`, with its own order kept.
    void InsertBlock(std::vector<oxRichItem*>& out, size_t at, const std::vector<oxRichItem*>& group, State& st) {
        out.insert(out.begin() + ptrdiff_t(std::min(at, out.size())), group.begin(), group.end());
        (void)st;
    }

    // Limits how deeply bracket groups nest, and so how deep the recursion goes.
    static constexpr int kMaxGroupDepth = 64;
    const std::vector<std::unique_ptr<oxRichItem>>& items_;
    bool rtl_;
    // Raised and lowered around each PlaceGroup call.
    int depth_ = 0;
};

} // namespace

// Rebuilds a line's display order for one base direction; any nonzero base counts as
// right-to-left.
void oxRichText::BuildDisplayOrder(oxRichLine* line, int32_t base) {
    line->display.clear();
    line->display.reserve(line->items.size());
    // Mirroring is reset because only this ordering pass decides it.
    for (auto& item : line->items)
        item->mirrored = false;
    Orderer orderer(line->items, base != 0);
    size_t i = 0;
    orderer.Run(&i, false, line->display, nullptr);
    line->displayValid = true;
    line->displayBase = base;
}
