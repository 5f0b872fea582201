// The bound reads the expression's tokens once, following each location path step by step: how many
// nodes a step can give is bounded by the nodes its test matches, and a step whose context may hold
// several nodes pays for merging what each context node gives into what is held. Inside a predicate
// that price is paid once per node the predicate is tried on. The bound is coarse (it assumes the
// worst spread of nodes) but never below what libxml2 does; plain paths such as `//a//b` or `a/..`
// over documents of thousands of nodes stay far below it.
#include "platform/xml/xpath_cost.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace platform::xml {
namespace {

// What the walk over the document found.
struct Stats {
    double nodes = 1, elements = 1, depth = 1, parents = 1;
    std::unordered_map<std::string, double> named; // elements by local name
    double Matching(const std::string& name) const {
        const size_t colon = name.rfind(':');
        auto at = named.find(colon == std::string::npos ? name : name.substr(colon + 1));
        return at == named.end() ? 0 : at->second;
    }
};

Stats Walk(xmlDocPtr doc) {
    Stats s;
    int level = 0;
    for (xmlNodePtr n = doc ? doc->children : nullptr; n;) {
        s.nodes += 1;
        if (n->type == XML_ELEMENT_NODE) {
            s.elements += 1;
            s.named[reinterpret_cast<const char*>(n->name)] += 1;
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                s.nodes += 1;
            s.depth = std::max(s.depth, double(level + 1));
            if (n->children) {
                s.parents += 1;
                n = n->children;
                ++level;
                continue;
            }
        }
        while (n && !n->next) {
            n = n->parent;
            --level;
            if (!n || n->type == XML_DOCUMENT_NODE) n = nullptr;
        }
        if (n) n = n->next;
    }
    return s;
}

enum class Kind {
    Name,
    NodeType,
    Function,
    Axis,
    Star,
    Slash,
    DoubleSlash,
    Dot,
    DotDot,
    At,
    Open,
    Close,
    OpenPredicate,
    ClosePredicate,
    Pipe,
    Separator,
    Value
};

struct Token {
    Kind kind;
    std::string text;
};

bool NameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}
bool NameChar(char c) {
    return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// After these a `*` or a name such as `and` is an operator.
bool EndsOperand(const std::vector<Token>& tokens) {
    if (tokens.empty()) return false;
    switch (tokens.back().kind) {
    case Kind::Name:
    case Kind::NodeType:
    case Kind::Star:
    case Kind::Dot:
    case Kind::DotDot:
    case Kind::Close:
    case Kind::ClosePredicate:
    case Kind::Value:
        return true;
    default:
        return false;
    }
}

std::vector<Token> Tokens(const std::string& e) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < e.size()) {
        const char c = e[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"' || c == '\'') {
            const size_t end = e.find(c, i + 1);
            i = end == std::string::npos ? e.size() : end + 1;
            out.push_back({Kind::Value, ""});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < e.size() && std::isdigit(static_cast<unsigned char>(e[i + 1])))) {
            while (i < e.size() && (std::isdigit(static_cast<unsigned char>(e[i])) || e[i] == '.'))
                ++i;
            out.push_back({Kind::Value, ""});
        } else if (e.compare(i, 2, "..") == 0) {
            out.push_back({Kind::DotDot, ""}), i += 2;
        } else if (c == '.') {
            out.push_back({Kind::Dot, ""}), ++i;
        } else if (e.compare(i, 2, "//") == 0) {
            out.push_back({Kind::DoubleSlash, ""}), i += 2;
        } else if (c == '/') {
            out.push_back({Kind::Slash, ""}), ++i;
        } else if (c == '[' || c == ']' || c == '(' || c == ')') {
            out.push_back({c == '['   ? Kind::OpenPredicate
                           : c == ']' ? Kind::ClosePredicate
                           : c == '(' ? Kind::Open
                                      : Kind::Close,
                           ""});
            ++i;
        } else if (c == '|') {
            out.push_back({Kind::Pipe, ""}), ++i;
        } else if (c == '@') {
            out.push_back({Kind::At, ""}), ++i;
        } else if (c == '*') {
            out.push_back({EndsOperand(out) ? Kind::Separator : Kind::Star, ""}), ++i;
        } else if (c == '$') {
            ++i;
            while (i < e.size() && (NameChar(e[i]) || e[i] == ':'))
                ++i;
            out.push_back({Kind::Value, ""});
        } else if (NameStart(c)) {
            size_t end = i;
            while (end < e.size() && NameChar(e[end]))
                ++end;
            // A prefix: `p:name` or `p:*`, not an axis.
            if (end + 1 < e.size() && e[end] == ':' && e[end + 1] != ':') {
                ++end;
                if (e[end] == '*') ++end;
                while (end < e.size() && NameChar(e[end]))
                    ++end;
            }
            std::string name = e.substr(i, end - i);
            i = end;
            size_t next = i;
            while (next < e.size() && std::isspace(static_cast<unsigned char>(e[next])))
                ++next;
            if (EndsOperand(out) && (name == "and" || name == "or" || name == "div" || name == "mod")) {
                out.push_back({Kind::Separator, ""});
            } else if (e.compare(next, 2, "::") == 0) {
                out.push_back({Kind::Axis, name});
                i = next + 2;
            } else if (next < e.size() && e[next] == '(') {
                const bool type =
                    name == "node" || name == "text" || name == "comment" || name == "processing-instruction";
                out.push_back({type ? Kind::NodeType : Kind::Function, name});
            } else {
                out.push_back({Kind::Name, name});
            }
        } else {
            out.push_back({Kind::Separator, ""}); // , = != < > + - and the like
            ++i;
        }
    }
    return out;
}

bool Duplicates(const std::string& axis) {
    return axis != "child" && axis != "attribute" && axis != "self" && axis != "namespace";
}

struct Frame {
    bool predicate;
    double times;         // how often the frame's expression may be evaluated
    bool inPath = false;  // a path is under way
    bool single = true;   // the next step's context is one node
    double context = 1;   // at most this many context nodes
    bool descend = false; // a `//` waits for its step
    double unionLeft = 0; // the nodes the left side of a union may give
};

} // namespace

unsigned long XPathMergeBound(xmlNodePtr node, const std::string& expression, unsigned long cap) {
    const Stats s = Walk(node ? node->doc : nullptr);
    const std::vector<Token> t = Tokens(expression);
    double cost = 0;
    std::vector<Frame> frames{Frame{false, 1}};
    // A step along `axis` matching `matching` nodes, from the frame's context.
    auto step = [&](Frame& f, const std::string& axis, double matching) {
        if (!f.single && Duplicates(axis)) {
            const double c = f.context;
            double gathered = c * matching; // nodes gathered before merging
            if (axis == "descendant" || axis == "descendant-or-self")
                gathered = std::min(gathered, matching * s.depth);
            else if (axis == "ancestor" || axis == "ancestor-or-self")
                gathered = std::min(gathered, c * s.depth);
            else if (axis == "parent")
                gathered = c, matching = std::min(matching, s.parents);
            cost += f.times * gathered * std::min(matching, s.nodes);
        }
        f.single = f.single && (axis == "self" || axis == "parent");
        f.context = f.single ? 1 : std::min(matching, s.nodes);
        f.inPath = true;
    };
    // A path or operand ends: a union merges it into what its left side gave.
    auto endOperand = [&](Frame& f, bool unionFollows) {
        const double given = f.inPath ? f.context : s.nodes;
        if (f.unionLeft > 0) cost += f.times * f.unionLeft * given;
        f.unionLeft = unionFollows ? f.unionLeft + given : 0;
    };
    auto restart = [](Frame& f) {
        f.inPath = false;
        f.single = true;
        f.context = 1;
        f.descend = false;
    };
    for (size_t i = 0; i < t.size() && cost < double(cap); ++i) {
        Frame& f = frames.back();
        switch (t[i].kind) {
        case Kind::Slash:
        case Kind::DoubleSlash:
            if (!f.inPath) restart(f), f.inPath = true; // from the root
            if (t[i].kind == Kind::DoubleSlash) f.descend = true;
            break;
        case Kind::Name:
        case Kind::NodeType:
        case Kind::Star:
        case Kind::Dot:
        case Kind::DotDot:
        case Kind::At:
        case Kind::Axis: {
            std::string axis = "child";
            if (t[i].kind == Kind::Dot) axis = "self";
            if (t[i].kind == Kind::DotDot) axis = "parent";
            if (t[i].kind == Kind::At || t[i].kind == Kind::Axis) {
                axis = t[i].kind == Kind::At ? "attribute" : t[i].text;
                if (i + 1 < t.size()) ++i; // the test
            }
            double matching = s.nodes;
            if (t[i].kind == Kind::Star) matching = s.elements;
            if (t[i].kind == Kind::Name)
                matching = t[i].text.find('*') == std::string::npos ? s.Matching(t[i].text) : s.elements;
            if (t[i].kind == Kind::NodeType) {
                // node() and the like: its parentheses (and a literal) are part of the test.
                size_t close = i + 1;
                while (close < t.size() && t[close].kind != Kind::Close)
                    ++close;
                i = std::min(close, t.size() - 1);
            }
            const bool predicated = i + 1 < t.size() && t[i + 1].kind == Kind::OpenPredicate;
            if (f.descend) {
                f.descend = false;
                // libxml2 folds `//x` without a predicate into one descendant step.
                if (!predicated && (axis == "child" || axis == "descendant"))
                    axis = "descendant";
                else if (!predicated && (axis == "self" || axis == "descendant-or-self"))
                    axis = "descendant-or-self";
                else
                    step(f, "descendant-or-self", s.nodes);
            }
            step(f, axis, matching);
            break;
        }
        case Kind::OpenPredicate:
            frames.push_back(Frame{true, f.times * std::max(f.context, 1.0) * s.depth});
            break;
        case Kind::Open:
            frames.push_back(Frame{false, f.times});
            break;
        case Kind::ClosePredicate:
        case Kind::Close:
            // Unbalanced: wrapping the query in parentheses must not make it well formed.
            if (frames.size() < 2 || f.predicate != (t[i].kind == Kind::ClosePredicate)) return cap;
            endOperand(f, false);
            frames.pop_back();
            if (t[i].kind == Kind::Close) {
                // What a parenthesis or a function gives may hold many nodes.
                Frame& outer = frames.back();
                outer.inPath = true;
                outer.single = false;
                outer.context = s.nodes;
            }
            break;
        case Kind::Pipe:
            endOperand(f, true);
            restart(f);
            break;
        case Kind::Function:
        case Kind::Separator:
        case Kind::Value:
            endOperand(f, false);
            restart(f);
            break;
        }
    }
    if (frames.size() != 1) return cap;
    endOperand(frames.back(), false);
    return cost >= double(cap) ? cap : static_cast<unsigned long>(cost);
}

} // namespace platform::xml
