// Building a damaged file's page tree anew: a tree whose kids lead back to a node above
// them cannot be walked, and readers then find no pages or stop at them. The pages it
// holds are gathered and hung from one new flat node.
#pragma once

#include <cstddef>

#include <qpdf/QPDF.hh>

namespace norvane::core {

// The most nodes of the page tree a page may lie under, its root counted. The
// library's own reading of the pages follows the tree by calls within calls, so a tree
// thousands of levels deep runs a thread out of stack; PDFium shows no page deeper than
// this, and real trees are a handful of levels deep.
inline constexpr std::size_t kMaxPageTreeDepth = 1024;

// Whether a node of the catalog's page tree lies deeper than kMaxPageTreeDepth, walked
// from the root with a list of its own, each node once.
bool page_tree_too_deep(QPDF& pdf);

// Replaces the catalog's page tree with one flat node over the pages found by walking
// the old tree from its root, each node once, in order; the attributes a page inherits
// (resources, media and crop boxes, rotation) are copied onto it from the nodes above
// it as walked. When the walk finds no page, every object marked as a page is taken, in
// object-number order. Answers whether any page was found (nothing changes otherwise).
bool rebuild_page_tree(QPDF& pdf);

}  // namespace norvane::core
