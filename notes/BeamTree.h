#pragma once
// The tree of one beam while it is drawn: level 0 is the primary beam, each
// deeper level a secondary beam, the leaves are the chords.
#include <cstdint>

class ScoreView;
class TimedObject;

struct BeamTreeNode
{
    BeamTreeNode* next = nullptr;
    BeamTreeNode* previous = nullptr;
    BeamTreeNode* child = nullptr;
    BeamTreeNode* parent = nullptr;
    // First note of the chord; null on inner nodes.
    TimedObject* note = nullptr;
    std::int8_t level = 0;
    std::uint8_t breakBefore = 0;
    std::uint8_t stemUp = 0;
    std::uint8_t root = 0;
    std::uint8_t voice = 0;
};

// Deepest stack the build keeps; a beam needing more is not drawn as one.
constexpr int kBeamStackDepth = 99;

// The tree of the beam holding firstNote (any chord of it); null when the
// beam needs more than the stack holds or a node cannot be had. Either
// way every note keeps its own duration code.
BeamTreeNode* BuildBeamTree(TimedObject* firstNote, int voice);
// Calls visit on the subtree under the node's child, then on the run of
// its next nodes; each visited node comes before its children and next.
void VisitBeamTree(BeamTreeNode* node, ScoreView* view, void (*visit)(ScoreView*, BeamTreeNode*));
// Give the nodes back: the child and next runs, then the node itself.
void FreeBeamTreeChildren(BeamTreeNode* node);
void FreeBeamTreeNode(BeamTreeNode* node);
// The node, or the first node down its child links that holds a chord.
BeamTreeNode* BeamTreeNodeWithNote(BeamTreeNode* node);
// The last chord under a run: along next links, then down, repeatedly.
BeamTreeNode* BeamTreeLastLeaf(BeamTreeNode* node);
// Nodes taken from the pool and not given back (for leak checks).
int BeamTreeNodesInUse();
// Limits the pool to this many live nodes (negative: no limit); tests use
// it to make an allocation fail.
void SetBeamTreeNodeLimit(int limit);
