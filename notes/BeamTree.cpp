#include "notes/BeamTree.h"

#include "model/MeasureTimes.h"
#include "model/MemoryPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreObject.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace
{
// A beam never links more chords than this; a longer chain is damaged.
constexpr int kMaxBeamChords = 4096;
// A 1/128 note is level 4; deeper levels only come from damaged codes.
constexpr int kDeepestLevel = 8;

MemoryPool& NodePool()
{
    static MemoryPool pool{"BEAM NODE"};
    return pool;
}

int gNodesInUse = 0;
int gNodeLimit = -1;

struct BuildStack
{
    BeamTreeNode* entries[kBeamStackDepth] = {};
    int count = 0;
    int topLevel = 0;

    bool Push(BeamTreeNode* node)
    {
        if (count >= kBeamStackDepth)
            return false;
        entries[count++] = node;
        topLevel = node->level;
        return true;
    }
    BeamTreeNode* Pop()
    {
        BeamTreeNode* node = entries[--count];
        topLevel = count ? entries[count - 1]->level : 0;
        return node;
    }
    BeamTreeNode* Top() const { return entries[count - 1]; }
};

BuildStack gStack;

BeamTreeNode* NewNode(int level, TimedObject* note, int voice)
{
    if (gNodeLimit >= 0 && gNodesInUse >= gNodeLimit)
        return nullptr;
    void* memory = NodePool().Alloc(sizeof(BeamTreeNode), false);
    if (!memory)
        return nullptr;
    ++gNodesInUse;
    auto* node = new (memory) BeamTreeNode;
    node->level = static_cast<std::int8_t>(level);
    node->note = note;
    node->voice = static_cast<std::uint8_t>(voice);
    if (note)
    {
        node->breakBefore = note->breakSecondaryBeams;
        node->stemUp = note->stemUp;
    }
    return node;
}

TimedObject* FirstOf(TimedObject* note)
{
    return static_cast<TimedObject*>(FirstChordNote(note));
}

// The next chord of the beam, or null; a link to the chord itself is none.
TimedObject* NextChordInBeam(TimedObject* chord)
{
    TimedObject* next = chord->nextInBeam;
    if (next == chord)
    {
        chord->nextInBeam = nullptr;
        return nullptr;
    }
    return next ? FirstOf(next) : nullptr;
}

// Back to the beam's first chord, mending links on the way.
TimedObject* FirstChordOfBeam(TimedObject* chord)
{
    for (int i = 0; i < kMaxBeamChords; ++i)
    {
        TimedObject* previous = chord->previousInBeam;
        if (previous == chord)
        {
            chord->previousInBeam = nullptr;
            return chord;
        }
        if (!previous)
            return chord;
        previous = FirstOf(previous);
        if (!previous->nextInBeam)
            previous->nextInBeam = chord;
        chord = previous;
    }
    return chord;
}

// The level of a chord's leaf: 9 minus its effective value, so an eighth
// is 0, a 16th 1 (a half-note tremolo takes the value of its strokes).
int LeafLevel(TimedObject* chord)
{
    return std::clamp(9 - EffectiveNoteValue(chord), 0, kDeepestLevel);
}

// Saves every note's code in its scratch word and gives the chord's notes
// their first note's code, staccato, legato and measure offset.
void PrepareChords(TimedObject* first)
{
    int guard = 0;
    for (TimedObject* c = first; c && guard < kMaxBeamChords; c = NextChordInBeam(c), ++guard)
        for (ScoreObject* n = c; n; n = NextChordNote(n))
        {
            auto* t = static_cast<TimedObject*>(n);
            t->workA = t->durationCode;
            t->durationCode = c->durationCode;
            t->staccato = c->staccato;
            t->legato = c->legato;
            t->beamStartOffset = c->beamStartOffset;
        }
}

void RestoreCodes(TimedObject* first)
{
    int guard = 0;
    for (TimedObject* c = first; c && guard < kMaxBeamChords; c = NextChordInBeam(c), ++guard)
        for (ScoreObject* n = c; n; n = NextChordNote(n))
        {
            auto* t = static_cast<TimedObject*>(n);
            t->durationCode = static_cast<std::uint8_t>(t->workA);
        }
}

// Parents above a node up to (and including) the level given; returns the
// highest one, or null when a node cannot be had.
BeamTreeNode* AddParents(BeamTreeNode* leaf, int downToLevel, int voice)
{
    BeamTreeNode* below = leaf;
    while (below->level > downToLevel)
    {
        BeamTreeNode* parent = NewNode(below->level - 1, nullptr, voice);
        if (!parent)
            return nullptr;
        parent->child = below;
        parent->stemUp = leaf->stemUp;
        below->parent = parent;
        below = parent;
    }
    return below;
}

// Pushes the chain from the node down its child links to the leaf.
bool PushChain(BeamTreeNode* from)
{
    for (BeamTreeNode* n = from; n; n = n->child)
        if (!gStack.Push(n))
            return false;
    return true;
}

void LinkAfter(BeamTreeNode* left, BeamTreeNode* right)
{
    left->next = right;
    right->previous = left;
}

// Nodes made for one chord that are not linked into the tree yet.
void FreeUpward(BeamTreeNode* node)
{
    while (node)
    {
        BeamTreeNode* parent = node->parent;
        FreeBeamTreeNode(node);
        node = parent;
    }
}

bool AddChord(TimedObject* chord, int voice, bool first)
{
    BeamTreeNode* leaf = NewNode(LeafLevel(chord), chord, voice);
    if (!leaf)
        return false;
    if (first)
    {
        BeamTreeNode* top = AddParents(leaf, 0, voice);
        if (!top)
        {
            FreeUpward(leaf);
            return false;
        }
        return PushChain(top);
    }
    if (leaf->breakBefore)
    {
        // The primary beam goes on; every secondary beam is cut here.
        while (gStack.count > 1 && gStack.topLevel > 0)
            gStack.Pop();
        BeamTreeNode* primary = gStack.Pop();
        gStack.Push(primary);
        BeamTreeNode* top = AddParents(leaf, 0, voice);
        if (!top)
        {
            FreeUpward(leaf);
            return false;
        }
        LinkAfter(primary, top);
        return PushChain(top);
    }
    if (leaf->level == gStack.topLevel)
    {
        LinkAfter(gStack.Top(), leaf);
        return gStack.Push(leaf);
    }
    if (leaf->level < gStack.topLevel)
    {
        BeamTreeNode* entry = nullptr;
        do
            entry = gStack.Pop();
        while (gStack.count > 0 && entry->level > leaf->level);
        LinkAfter(entry, leaf);
        return gStack.Push(entry) && gStack.Push(leaf);
    }
    BeamTreeNode* top = AddParents(leaf, gStack.topLevel, voice);
    if (!top)
    {
        FreeUpward(leaf);
        return false;
    }
    LinkAfter(gStack.Top(), top);
    return PushChain(top);
}
// Frees a run and everything under it: next links in a loop, children by
// recursion (as deep as the beam has levels).
void FreeReachable(BeamTreeNode* node)
{
    while (node)
    {
        FreeReachable(node->child);
        BeamTreeNode* next = node->next;
        FreeBeamTreeNode(node);
        node = next;
    }
}
} // namespace

BeamTreeNode* BuildBeamTree(TimedObject* firstNote, int voice)
{
    gStack = BuildStack{};
    if (!firstNote || !IsNoteOrRest(firstNote))
        return nullptr;
    TimedObject* first = FirstChordOfBeam(FirstOf(firstNote));
    PrepareChords(first);
    bool ok = true;
    int guard = 0;
    for (TimedObject* c = first; c && ok && guard < kMaxBeamChords; c = NextChordInBeam(c), ++guard)
        ok = AddChord(c, voice, c == first);
    RestoreCodes(first);
    BeamTreeNode* root = gStack.count ? gStack.entries[0] : nullptr;
    if (!ok)
    {
        if (root)
        {
            FreeBeamTreeChildren(root);
            FreeBeamTreeNode(root);
        }
        gStack = BuildStack{};
        return nullptr;
    }
    if (root)
    {
        root->root = 1;
        root->parent = nullptr;
    }
    return root;
}

void VisitBeamTree(BeamTreeNode* node, ScoreView* view, void (*visit)(ScoreView*, BeamTreeNode*))
{
    if (!node || !visit)
        return;
    // Depth-first, a node before its children and its next nodes; an
    // explicit stack keeps a long run of nodes off the call stack.
    BeamTreeNode* pending[2 * kBeamStackDepth + 2];
    int count = 0;
    if (node->next)
        pending[count++] = node->next;
    if (node->child)
        pending[count++] = node->child;
    while (count > 0)
    {
        BeamTreeNode* n = pending[--count];
        visit(view, n);
        if (n->next && count < static_cast<int>(std::size(pending)))
            pending[count++] = n->next;
        if (n->child && count < static_cast<int>(std::size(pending)))
            pending[count++] = n->child;
    }
}

void FreeBeamTreeChildren(BeamTreeNode* node)
{
    if (!node)
        return;
    FreeReachable(node->child);
    FreeReachable(node->next);
    node->child = nullptr;
    node->next = nullptr;
}

void FreeBeamTreeNode(BeamTreeNode* node)
{
    if (!node)
        return;
    node->~BeamTreeNode();
    NodePool().Free(node);
    --gNodesInUse;
}

BeamTreeNode* BeamTreeNodeWithNote(BeamTreeNode* node)
{
    while (node && !node->note)
        node = node->child;
    return node;
}

BeamTreeNode* BeamTreeLastLeaf(BeamTreeNode* node)
{
    while (node)
    {
        while (node->next)
            node = node->next;
        if (!node->child)
            return node;
        node = node->child;
    }
    return nullptr;
}

int BeamTreeNodesInUse()
{
    return gNodesInUse;
}

void SetBeamTreeNodeLimit(int limit)
{
    gNodeLimit = limit;
}
