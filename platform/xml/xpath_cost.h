#pragma once
// The work an XPath query may cost beyond what libxml2 counts against its operation limit: each time
// a step gathers nodes from several context nodes along an axis that can reach a node twice (and each
// union), libxml2 compares every node gathered with every node already held. Module-internal.
#include <string>

#include <libxml/tree.h>

namespace platform::xml {

// An upper bound on those comparisons for `expression` over the document of `node`, worked out from
// the document's size, depth and element names; at least `cap` when it reaches `cap`.
unsigned long XPathMergeBound(xmlNodePtr node, const std::string& expression, unsigned long cap);

} // namespace platform::xml
