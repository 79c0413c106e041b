#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{

constexpr std::size_t kWordsOffset = kXmlNodeWordsOffset;

// Stands in for a next sibling that is not linked yet; reads as none.
XmlNode gPendingSibling = {0, 0, kXmlHasParent};

std::uintptr_t* WordFor(const XmlNode* node, std::uint8_t flag)
{
    if (!node || !(node->flags & flag))
        return nullptr;
    const int index = kXmlWordsBelow[node->flags & (flag - 1) & 0x0F];
    auto* base = reinterpret_cast<std::uintptr_t*>(
        reinterpret_cast<char*>(const_cast<XmlNode*>(node)) + kWordsOffset);
    return base + index;
}

XmlNode* NodeWord(const XmlNode* node, std::uint8_t flag)
{
    const std::uintptr_t* word = WordFor(node, flag);
    if (!word)
        return nullptr;
    auto* linked = reinterpret_cast<XmlNode*>(*word);
    return linked == &gPendingSibling ? nullptr : linked;
}

} // namespace

XmlNode* XmlPendingSibling()
{
    return &gPendingSibling;
}

std::size_t XmlNodeSize(std::uint8_t flags)
{
    return kWordsOffset +
           sizeof(std::uintptr_t) * static_cast<std::size_t>(std::popcount(flags & 0x0Fu));
}

XmlNode* XmlNode::Parent(const XmlNode* node)
{
    return NodeWord(node, kXmlHasParent);
}

XmlNode* XmlNode::FirstChild(const XmlNode* node)
{
    return NodeWord(node, kXmlHasFirstChild);
}

XmlNode* XmlNode::NextSibling(const XmlNode* node)
{
    return NodeWord(node, kXmlHasNextSibling);
}

const char* XmlNode::Text(const XmlNode* node)
{
    const std::uintptr_t* word = WordFor(node, kXmlHasText);
    return word ? XmlStringAt(static_cast<std::uint32_t>(*word)) : "";
}

const char* XmlNode::TextOr(const XmlNode* node, const char* defaultText)
{
    const char* text = Text(node);
    return *text ? text : defaultText;
}

XmlNode* XmlNode::FindDescendant(XmlNode* node, std::uint16_t name)
{
    // Siblings are walked in a loop, children by recursion (bounded by depth).
    for (; node; node = NextSibling(node)) {
        if (node->name == name)
            return node;
        if (XmlNode* found = FindDescendant(FirstChild(node), name))
            return found;
    }
    return nullptr;
}

XmlNode* XmlNode::FindAttribute(const XmlNode* element, std::uint16_t name)
{
    for (XmlNode* child = FirstChild(element); child && IsAttribute(child);
         child = NextSibling(child))
        if (child->name == name)
            return child;
    return nullptr;
}

XmlNode* XmlNode::NextElement(const XmlNode* node)
{
    if (!node)
        return nullptr;
    for (XmlNode* child = FirstChild(node); child; child = NextSibling(child))
        if (!IsAttribute(child))
            return child;
    for (const XmlNode* at = node; at; at = Parent(at))
        for (XmlNode* sibling = NextSibling(at); sibling; sibling = NextSibling(sibling))
            if (!IsAttribute(sibling))
                return sibling;
    return nullptr;
}

namespace
{
// Nodes are cut one after the other from large chunks of the pool, so that a
// node carries no chunk header of its own and the tree fills few pages; they
// go back with the pool as a whole. A slab whose pool has freed a block since
// it was taken may be gone and is not used again. The first slab of a tree
// is small and each next one twice the last, up to kSlabBytes, so that a
// small document does not take (and clear) a whole large slab.
constexpr std::size_t kFirstSlabBytes = std::size_t{1} << 14;
constexpr std::size_t kSlabBytes = std::size_t{1} << 20;
std::byte* gSlabAt = nullptr;
std::byte* gSlabEnd = nullptr;
std::size_t gSlabSize = 0;
std::uint32_t gSlabEpoch = 0;
} // namespace

XmlNode* AllocXmlNode(std::size_t size)
{
    size = (size + 7) & ~std::size_t{7};
    if (size > kSlabBytes)
        return nullptr;
    const bool sameTree = gSlabAt && gSlabEpoch == gNodePool.blockEpoch;
    if (!sameTree || static_cast<std::size_t>(gSlabEnd - gSlabAt) < size) {
        std::size_t slabSize = sameTree ? std::min(gSlabSize * 2, kSlabBytes) : kFirstSlabBytes;
        slabSize = std::max(slabSize, size);
        // The pool hands out zero-filled chunks.
        auto* slab = static_cast<std::byte*>(
            gNodePool.Alloc(static_cast<std::ptrdiff_t>(slabSize), false));
        if (!slab)
            return nullptr;
        gSlabAt = slab;
        gSlabEnd = slab + slabSize;
        gSlabSize = slabSize;
        gSlabEpoch = gNodePool.blockEpoch;
    }
    auto* node = reinterpret_cast<XmlNode*>(gSlabAt);
    gSlabAt += size;
    return node;
}

void FreeXmlNode(XmlNode*)
{
    // A node is no chunk of its own: its memory comes back when the pool is
    // released, never node by node (freeing the slab would free its neighbours).
}

void FreeXmlSubtree(XmlNode* node)
{
    XmlNode* child = XmlNode::FirstChild(node);
    while (child) {
        XmlNode* next = XmlNode::NextSibling(child);
        FreeXmlSubtree(child);
        FreeXmlNode(child);
        child = next;
    }
    SetXmlNodeWord(node, kXmlHasFirstChild, 0);
}
