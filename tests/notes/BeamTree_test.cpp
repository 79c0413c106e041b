/*
 * Builds beam trees from chains of linked chords and compares them, written out as short strings,
 * with the expected shape. BuildBeamTree returns the first node of the top run; next leads along a
 * run and child down to the shorter values, and a leaf carries its chord. Trees are released
 * through Free, and the count of nodes in use must then be 0. The build changes note codes and
 * links on its way, so several tests check what the notes hold afterwards.
 */
#include "model/MeasureTimes.h"
#include "notes/AccentObject.h"
#include "notes/BeamTree.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Adds a builder for beamed chords, a text form of the tree and the release of a whole tree.
class BeamTreeTest : public NotesFixture
{
  protected:
    void TearDown() override
    {
        // The limit is global; -1 lifts it, so that a test which stops early does not leave the
        // next one short of nodes.
        SetBeamTreeNodeLimit(-1);
        NotesFixture::TearDown();
    }

    // One chord per code, each beamed to the one before; a break bit on
    // the chords listed.
    std::vector<NoteObject*> Beam(const std::vector<int>& codes,
                                  const std::vector<int>& breaks = {})
    {
        std::vector<NoteObject*> chords;
        for (std::size_t i = 0; i < codes.size(); ++i)
        {
            // Chords stand 16 ticks apart whatever their value, which keeps them separate.
            NoteObject* note = Note(0, static_cast<int>(i) * 16, codes[i], -3);
            // An empty result shows up in the callers that compare its size with the number of
            // codes.
            if (!note)
                return {};
            // Qualified because this helper hides the fixture's function of the same name.
            if (!chords.empty())
                NotesFixture::Beam(chords.back(), note);
            chords.push_back(note);
        }
        for (int b : breaks)
            chords[b]->breakSecondaryBeams = 1;
        return chords;
    }

    // A run of nodes: level, then "c" and the chord's index for a leaf or
    // "p" for an inner node, then its child run in brackets.
    std::string Describe(BeamTreeNode* node, const std::vector<NoteObject*>& chords)
    {
        std::string out;
        for (; node; node = node->next)
        {
            if (!out.empty())
                out += ' ';
            out += std::to_string(node->level);
            if (node->note)
            {
                std::size_t i = 0;
                // A note that is not among the chords gives an index equal to their number, so a
                // wrong leaf shows in the text instead of reading past the end.
                while (i < chords.size() && chords[i] != node->note)
                    ++i;
                out += 'c' + std::to_string(i);
            }
            else
                out += 'p';
            if (node->child)
                out += '[' + Describe(node->child, chords) + ']';
        }
        return out;
    }

    // The first call releases what hangs below the root but not the root itself, so the order
    // matters. Also called with null after a failed build.
    void Free(BeamTreeNode* root)
    {
        FreeBeamTreeChildren(root);
        FreeBeamTreeNode(root);
    }
};

// The value of a chord sets its depth, and a break bit splits a group without changing the depth.
TEST_F(BeamTreeTest, ChordValuesAndBreaksGiveTheLevelsOfTheBeams)
{
    struct Case
    {
        const char* name;
        std::vector<int> codes;
        std::vector<int> breaks;
        const char* tree;
    };
    // The level is 9 minus the code: an eighth is 0, a sixteenth 1, a 32nd 2 and a 128th 4. For 8,
    // 7, 7, 8 one inner node at level 0 holds the sixteenths, and a further one at level 1 holds
    // the two 32nds. A break on chord 4 starts a new inner node at that chord.
    const Case cases[] = {
        {"eighths", {9, 9, 9, 9}, {}, "0c0 0c1 0c2 0c3"},
        {"eighth and two 16ths", {9, 8, 8}, {}, "0c0 0p[1c1 1c2]"},
        {"dotted eighth and 16th", {9, 8}, {}, "0c0 0p[1c1]"},
        {"16th and dotted eighth", {8, 9}, {}, "0p[1c0] 0c1"},
        {"eighths, 16ths, eighth", {9, 9, 8, 8, 8, 9}, {}, "0c0 0c1 0p[1c2 1c3 1c4] 0c5"},
        {"a break on the third 16th", {9, 9, 8, 8, 8, 9}, {4}, "0c0 0c1 0p[1c2 1c3] 0p[1c4] 0c5"},
        {"32nds between 16ths", {8, 7, 7, 8}, {}, "0p[1c0 1p[2c1 2c2] 1c3]"},
        {"a 128th alone", {5}, {}, "0p[1p[2p[3p[4c0]]]]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cell()->DeleteVoices(view.get());
        const std::vector<NoteObject*> chords = Beam(c.codes, c.breaks);
        ASSERT_EQ(c.codes.size(), chords.size());
        // The notes are in voice 0; the 2 is passed on to show that the root stores the voice it
        // is given.
        BeamTreeNode* root = BuildBeamTree(chords[0], 2);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(c.tree, Describe(root, chords));
        EXPECT_EQ(1, root->root);
        EXPECT_EQ(nullptr, root->parent);
        EXPECT_EQ(2, root->voice);
        // The first and last chords under the whole tree.
        ASSERT_NE(nullptr, BeamTreeNodeWithNote(root));
        EXPECT_EQ(chords.front(), BeamTreeNodeWithNote(root)->note);
        // The last leaf is looked for along the whole top run, not just under its first node.
        EXPECT_EQ(chords.back(), BeamTreeLastLeaf(root)->note);
        Free(root);
        EXPECT_EQ(0, BeamTreeNodesInUse());
    }
}

// Code 11 by itself would call for no beam, so the level has to come from the strokes.
TEST_F(BeamTreeTest, AHalfNoteTremoloBeamsLikeItsStrokes)
{
    // Two halves of a two-note tremolo with the 16th strokes' value: the
    // first chord carries the tremolo and its strokes.
    NoteObject* a = Note(0, 0, 11, -3);
    NoteObject* b = Note(0, 2048, 11, -3);
    NotesFixture::Beam(a, b);
    // The flag and the attached strokes are on the first chord alone, yet both chords come out at
    // level 1, as two sixteenths would.
    a->tremolo = 1;
    ObjectList* list = EnsureAttachedList(a, document);
    AccentObject* strokes = document->NewObject<AccentObject>(document);
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, strokes);
    strokes->glyph = 214;
    InsertChainAfter(LastInChain(list), strokes);
    BeamTreeNode* root = BuildBeamTree(a, 0);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("0p[1c0 1c1]", Describe(root, {a, b}));
    Free(root);
}

// The build first walks back to the first chord and repairs broken links, so it does not matter
// which chord it is given.
TEST_F(BeamTreeTest, TheBuildStartsFromAnyChordAndMendsTheLinks)
{
    const std::vector<NoteObject*> chords = Beam({9, 9, 9});
    // A neighbour missing its forward link, and a first chord pointing
    // back at itself.
    chords[1]->nextInBeam = nullptr;
    chords[0]->previousInBeam = chords[0];
    // Started from the last chord, it restores the missing link from chord 1 to chord 2, and it
    // ends at chord 0 by clearing the link to itself.
    BeamTreeNode* root = BuildBeamTree(chords[2], 0);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("0c0 0c1 0c2", Describe(root, chords));
    EXPECT_EQ(chords[2], chords[1]->nextInBeam);
    EXPECT_EQ(nullptr, chords[0]->previousInBeam);
    Free(root);
}

// A node is drawn before its children, and these before the nodes that follow it in its run.
TEST_F(BeamTreeTest, VisitingDrawsEachNodeBeforeItsChildrenAndItsNextNodes)
{
    const std::vector<NoteObject*> chords = Beam({9, 8, 7, 7, 9});
    BeamTreeNode* root = BuildBeamTree(chords[0], 0);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ("0c0 0p[1c1 1p[2c2 2c3]] 0c4", Describe(root, chords));
    // The callback captures nothing, so it reaches the list through a static pointer that is set
    // again on each run.
    static std::vector<std::string>* visited = nullptr;
    std::vector<std::string> order;
    visited = &order;
    VisitBeamTree(root, view.get(),
                  [](ScoreView*, BeamTreeNode* n)
                  { visited->push_back(std::to_string(n->level) + (n->note ? "c" : "p")); });
    // The root, the leaf of chord 0, is not handed to the callback: the tree has seven nodes and
    // six are visited.
    const std::vector<std::string> expected = {"0p", "1c", "1p", "2c", "2c", "0c"};
    EXPECT_EQ(expected, order);
    Free(root);
}

// A beam of exactly kBeamStackDepth chords can be built, and one chord more gives null.
TEST_F(BeamTreeTest, ABeamBeyondTheStackFailsAndEveryNoteKeepsItsCode)
{
    struct Case
    {
        int chords;
        bool built;
    };
    for (const Case& c : {Case{kBeamStackDepth, true}, Case{kBeamStackDepth + 1, false}})
    {
        SCOPED_TRACE(c.chords);
        Cell()->DeleteVoices(view.get());
        std::vector<NoteObject*> chords = Beam(std::vector<int>(c.chords, 9));
        ASSERT_EQ(static_cast<std::size_t>(c.chords), chords.size());
        // A second note of the last chord with a code of its own: the build
        // gives it the chord's code for a while, then its own back.
        NoteObject* inner = Note(0, (c.chords - 1) * 16, 8, 0);
        // Confirms that the note joined the last chord, the one the build reaches last.
        ASSERT_EQ(chords.back(), FirstChordNote(inner));
        BeamTreeNode* root = BuildBeamTree(chords[0], 0);
        EXPECT_EQ(c.built, root != nullptr);
        // Checked for both rows, since the codes must be put back after a failed build too.
        EXPECT_EQ(8, inner->durationCode);
        EXPECT_EQ(9, chords.back()->durationCode);
        Free(root);
        EXPECT_EQ(0, BeamTreeNodesInUse());
    }
}

// Limits from 0 to 5 stop the build at a different node each time, so the clean-up is tried from
// several half-built states.
TEST_F(BeamTreeTest, AnExhaustedNodePoolFailsWithoutLeakingOrChangingCodes)
{
    for (int limit = 0; limit < 6; ++limit)
    {
        SCOPED_TRACE(limit);
        Cell()->DeleteVoices(view.get());
        const std::vector<NoteObject*> chords = Beam({9, 8, 7, 8});
        // A second note of the first chord, with code 10 against the chord's 9, so a code that was
        // not put back would show.
        NoteObject* inner = Note(0, 0, 10, 0);
        SetBeamTreeNodeLimit(limit);
        BeamTreeNode* root = BuildBeamTree(chords[0], 0);
        // Lifted as soon as the build has returned, so the limit affects nothing but that call.
        SetBeamTreeNodeLimit(-1);
        // The tree needs seven nodes.
        EXPECT_EQ(nullptr, root);
        EXPECT_EQ(0, BeamTreeNodesInUse());
        EXPECT_EQ(10, inner->durationCode);
    }
}

} // namespace
