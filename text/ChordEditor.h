#pragma once
// The chord symbol editor: the loaded chord definition set as a grid of
// guitar diagrams (twelve roots down, one chord type per column), with
// its own undo, a clipboard of diagrams and columns, chord types that can
// be added, renamed and deleted, and the set's files.
#include "text/ChordSets.h"
#include "win/types.h"
#include "win/window.h"

#include <cstdint>
#include <vector>

class ChordSymbolObject;
class ScoreDocument;
class ScoreView;

constexpr int kChordCellSize = 64;
constexpr int kChordGridStyle = 127;
constexpr int kDefaultPlayVolume = 64;
constexpr int kDefaultPlaySpeed = 8;
constexpr int kMinPlaySpeed = 4;
constexpr int kMaxPlaySpeed = 16;
constexpr int kMaxSoundingKeys = 8;
// Program change of played chords (a nylon guitar).
constexpr int kChordPlayProgram = 24;
// Longest chord type name; longer input is cut.
constexpr int kChordTypeNameChars = 15;
// The editor's own undo step of the view that brackets it.
constexpr std::uint8_t kChordEditorUndo[3] = {26, 64, 6};

// Clipboard kinds.
constexpr int kChordClipDiagram = 1;
constexpr int kChordClipColumn = 12;

// One saved record of the editor's undo: a diagram, a type record, or the
// whole set (a deleted chord type renumbers every later type).
struct ChordUndoRecord
{
    std::uint16_t step = 0;
    std::uint8_t kind = 0; // 1 diagram, 2 type record, 3 whole set
    std::int8_t row = 0;
    ChordDiagram diagram{};
    ChordTypeRecord type{};
    std::int16_t diagramCount = 0;
    std::int16_t typeCount = 0;
    std::vector<ChordDiagram> diagrams;
    std::vector<ChordTypeRecord> types;
};
constexpr std::uint8_t kUndoDiagram = 1;
constexpr std::uint8_t kUndoType = 2;
constexpr std::uint8_t kUndoWholeSet = 3;

struct ChordEditorState
{
    win::HWND dialog = nullptr;
    win::HWND grid = nullptr;
    ScoreView* view = nullptr;
    int setChanged = 0;
    ChordSetHeader savedHeader{};
    int savedAtExit = 0;
    int newSet = 0;
    ChordDiagram clipboard{};
    int clipboardKind = 0;
    int initFromCopiedColumn = 0;
    std::vector<ChordUndoRecord> undo;
    std::vector<ChordUndoRecord> redo;
    std::uint16_t stepCounter = 0;
    char backupSource[kChordPathSize] = {};
    char backupCopy[kChordPathSize] = {};
    int playVolume = kDefaultPlayVolume;
    int playSpeed = kDefaultPlaySpeed;
    // Keys switched on by the last chord, to switch off before the next.
    int soundingKeys[kMaxSoundingKeys] = {};
    int soundingCount = 0;
    // Keys of the chord being played that wait for their turn.
    int pendingKeys[kMaxSoundingKeys] = {};
    int pendingCount = 0;
    int pendingNext = 0;
    int playDevice = -1;
    win::UINT_PTR playTimer = 0;
    // The grid's current cell (row -1: a column header).
    int row = 0;
    int column = 0;
};

extern ChordEditorState gChordEditor;

// The root labels of the grid's rows: row r is r semitones above A; "#" is
// a sharp, "@" a flat.
extern const char* const kChordRowLabels[kChordRoots];
// The root semitone (0 = C) of a grid row.
int ChordRowSemitone(int row);
// A chord symbol of the row's root (bass = root) and the chord type,
// showing name and diagram; spelt with the label's first two characters.
void BuildCellChordSymbol(const char* label, int chordType, ChordSymbolObject* out);
// The diagram of (row, type) in the loaded set, or null.
ChordDiagram* FindCellDiagram(int row, int chordType);

// Switches off the sounding keys and, unless stopOnly, plays the symbol's
// chord: one key at once and the others 1000 / speed ms apart on a timer.
void PlayChordNow(ScoreView* view, ChordSymbolObject* symbol, int stopOnly);
// Sends every key still waiting at once (closing, tests).
void FinishPlayingChord();

void ClearChordUndo();
// Saves the diagram (a table record) before it changes; a new step.
void PushChordUndo(const ChordDiagram* diagram, int row);
void UndoChordEdit();
void RedoChordEdit();
// Cut, Copy, Paste or Clear on the cell (row -1: the column).
void EditClipboardCommand(ScoreDocument* document, int command, int row, int column);

// A new user type named name (cut at 15 characters); with fromClipboard
// and a copied column its diagrams start as that column's. The new type's
// id, or -1.
int AppendChordType(const char* name, int fromClipboard);
// Deletes a user type (16 and up) with its twelve diagrams, renumbering
// every later type and its diagrams, as one undo step; false when refused.
bool RemoveChordType(int type);
// Renames a type (one undo step); false for a type outside the set.
bool RenameChordType(int type, const char* name);
// Cuts at 15 characters and removes trailing blanks.
void CleanChordTypeName(const char* typed, char* out, std::size_t size);

// 1 when the set differs from the one opened or saved (and savedAtExit is
// then set).
int IsChordSetModified();
void OpenSetInEditor(ScoreDocument* document, const char* loadName, const char* showName);
// 1 saved, 0 not saved (cancelled, refused or not written).
int SaveSetFromEditor(ScoreView* view, win::HWND owner, int askName);
// 0 when the user cancelled.
int AskToSaveChordSet(ScoreView* view, win::HWND owner);

// Command 42232: the editor, modal over the view. Its end value.
int RunChordEditor(ScoreView* view);
// Dialog 741 for a rename (current name given) or a new type (null).
int RunChordTypeNameDialog(win::HWND owner, char* name, std::size_t size, int rename);
// Dialog 739 over the loaded set's header; newSet enables the strings.
int RunChordAttributesDialog(ScoreView* view, win::HWND owner, int newSet);

// The grid cell of (row, column) is drawn again.
void RepaintChordCell(int row, int column);
void RepaintChordColumn(int column);
