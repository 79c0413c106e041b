/*
 * Edits the loaded chord definition set in place, with undo, clipboard, chord type changes,
 * playback and saving. The diagram and type tables and their header are globals, and the editor's
 * own state is gChordEditor. An edit saves the old record, changes the table, sets setChanged and
 * asks the grid to repaint. Adding, removing or undoing a removed type instead builds new tables
 * and swaps them in through InstallTables, so pointers to diagrams do not outlive such a step.
 * Playback sends one key directly and leaves the rest to a timer that draws on the pending list.
 * Opening a set copies its file aside, and the first save turns that copy into the backup.
 */
#include "text/ChordEditor.h"

#include "midi/MidiPlayer.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "render/Fonts.h"
#include "shell/AllSettings.h"
#include "shell/GridControl.h"
#include "text/ChordSymbolObject.h"
#include "win/commdlg.h"
#include "win/files.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

ChordEditorState gChordEditor;

// The order is tied to ChordRowSemitone, which takes row 0 as A; moving a label here without
// changing that formula would put the wrong diagrams beside it.
const char* const kChordRowLabels[kChordRoots] = {"A",    "A#/B@", "B/C@", "C",    "C#/D@", "D",
                                                   "D#/E@", "E/F@",  "F",    "F#/G@", "G",     "G#/A@"};

namespace
{
constexpr char kSaveCaption[] = "Save As";
constexpr char kBackupQuestion[] = "Are you sure you want to save this BACKUP file?";
constexpr char kBuiltInRefused[] = "VL Default.CHD should not be created or modified.";
constexpr char kSaveChanges[] = "Do you want to save changes for\n\"%s\"?";
constexpr char kBackupPrefix[] = "BACKUP";
constexpr char kEditorBackupFile[] = "$CHORDEDIT.BAK";
constexpr int kSaveAsCaptionString = 26;
constexpr int kReplaceString = 576;
constexpr int kPlayStatus = 0xC0;
constexpr int kNoteStatus = 0x90;

void CopyText(char* out, std::size_t size, const char* text)
{
    if (size)
        std::snprintf(out, size, "%s", text ? text : "");
}

// The result points into name itself, so callers can test it against name to learn that there is
// no folder part. A name ending in a separator gives an empty string.
const char* FileNamePart(const char* name)
{
    const char* base = name;
    for (const char* c = name; *c; ++c)
        if (win::IsPathSeparator(*c))
            base = c + 1;
    return base;
}

bool BeginsWithBackup(const char* path)
{
    // The size without its terminating zero makes this a prefix test of six characters, ignoring
    // case and any folder in front.
    return strncasecmp(FileNamePart(path), kBackupPrefix, sizeof kBackupPrefix - 1) == 0;
}

std::uint16_t KeyOf(const ChordDiagram& d)
{
    // The type fills the low byte and the root the high byte: type 3 on root 9 gives 0x0903. Undo
    // finds its diagrams by this key rather than by pointer, so it still works after the tables
    // were reallocated.
    return static_cast<std::uint16_t>(d.chordType | d.rootSemitone << 8);
}

ChordDiagram* FindByKey(std::uint16_t key)
{
    if (!gChordDiagrams)
        return nullptr;
    // A linear search that returns the first match. The pointer goes into the live table and is
    // good until the tables are replaced or freed.
    for (int i = 0; i < gChordSetHeader.diagramCount; ++i)
        if (KeyOf(gChordDiagrams[i]) == key)
            return &gChordDiagrams[i];
    return nullptr;
}

// A cleared diagram: its key, every string unplayed, the changed mark.
void ClearDiagram(ChordDiagram* d)
{
    // The key has to be read before the assignment below resets the whole record; without it
    // FindByKey would no longer find this diagram.
    const std::uint8_t type = d->chordType;
    const std::uint8_t root = d->rootSemitone;
    *d = ChordDiagram{};
    d->chordType = type;
    d->rootSemitone = root;
    std::fill(std::begin(d->frets), std::end(d->frets), kUnplayedString);
    // A plain assignment leaves no barre count beside the mark, whereas TakeBytes ORs the mark in
    // to keep the copied count.
    d->barreCount = kDiagramChanged;
}

// The bytes of from with to's key and the changed mark.
void TakeBytes(ChordDiagram* to, const ChordDiagram& from)
{
    const std::uint8_t type = to->chordType;
    const std::uint8_t root = to->rootSemitone;
    *to = from;
    to->chordType = type;
    to->rootSemitone = root;
    to->barreCount |= kDiagramChanged;
}

void PushRecord(ChordUndoRecord record, bool newStep)
{
    // Without newStep the record joins the step before it and both are undone together. Steps are
    // compared for equality between neighbouring records, so the counter may wrap from 65535 to 0
    // and still separate them.
    if (newStep)
        ++gChordEditor.stepCounter;
    record.step = gChordEditor.stepCounter;
    gChordEditor.undo.push_back(std::move(record));
    // A new edit ends the redo chain, since redo records hold states that followed from the set as
    // it was before this edit.
    gChordEditor.redo.clear();
}

void PushDiagram(const ChordDiagram& d, int row, bool newStep)
{
    ChordUndoRecord record;
    record.kind = kUndoDiagram;
    record.row = static_cast<std::int8_t>(row);
    record.diagram = d;
    PushRecord(std::move(record), newStep);
}

ChordUndoRecord WholeSet()
{
    // The step number stays 0 here; PushRecord or TransferStep fills it in.
    ChordUndoRecord record;
    record.kind = kUndoWholeSet;
    record.row = -1;
    record.diagramCount = gChordSetHeader.diagramCount;
    record.typeCount = gChordSetHeader.typeCount;
    if (gChordDiagrams)
        record.diagrams.assign(gChordDiagrams, gChordDiagrams + gChordSetHeader.diagramCount);
    if (gChordTypes)
        record.types.assign(gChordTypes, gChordTypes + gChordSetHeader.typeCount);
    return record;
}

// Replaces both tables (the current diagram then is the scratch record).
void InstallTables(const std::vector<ChordDiagram>& diagrams, const std::vector<ChordTypeRecord>& types)
{
    // At least one element is allocated, so the table pointers are non-null even for an empty set,
    // and the other functions' null checks mean that no set is loaded.
    auto* newDiagrams = new ChordDiagram[std::max<std::size_t>(1, diagrams.size())];
    auto* newTypes = new ChordTypeRecord[std::max<std::size_t>(1, types.size())];
    std::copy(diagrams.begin(), diagrams.end(), newDiagrams);
    std::copy(types.begin(), types.end(), newTypes);
    delete[] gChordDiagrams;
    delete[] gChordTypes;
    gChordDiagrams = newDiagrams;
    gChordTypes = newTypes;
    gChordSetHeader.diagramCount = static_cast<std::int16_t>(diagrams.size());
    gChordSetHeader.typeCount = static_cast<std::int16_t>(types.size());
    // The old arrays are gone, so a current diagram that pointed into them must be let go at once.
    SelectChordDiagram(nullptr, nullptr);
}

void LayOutGrid()
{
    if (!gChordEditor.grid)
        return;
    // An empty set still gets one column, so the grid is never given a width of zero.
    const int columns = std::max<int>(1, gChordSetHeader.typeCount);
    win::SendMessage(gChordEditor.grid, GM_SETSIZE,
                     static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(columns),
                                                            static_cast<win::WORD>(kChordRoots))),
                     0);
    win::SendMessage(gChordEditor.grid, GM_REFRESH, 0, 0);
}

void MakeCurrent(int row, int column)
{
    // The position is stored even when there is no grid window. A row of -1 travels as 0xFFFF in
    // the high word of the message parameter and stands for the column header.
    gChordEditor.row = row;
    gChordEditor.column = column;
    if (gChordEditor.grid)
        win::SendMessage(gChordEditor.grid, GM_BEGINEDIT,
                         static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(column),
                                                                static_cast<win::WORD>(row))),
                         1);
}

// Moves the top step of one list to the other, swapping what it saved
// with what the set holds now.
void TransferStep(std::vector<ChordUndoRecord>& from, std::vector<ChordUndoRecord>& to)
{
    if (from.empty())
        return;
    // Step and kind are read before any record is popped, because they decide how many records
    // belong to this move.
    const std::uint16_t step = from.back().step;
    const std::uint8_t kind = from.back().kind;
    if (kind == kUndoType)
    {
        ChordUndoRecord record = std::move(from.back());
        from.pop_back();
        const int id = record.type.id;
        // The record is applied only if the type still sits at the index equal to its id.
        // Otherwise it is dropped and the other list gets nothing.
        if (gChordTypes && id < gChordSetHeader.typeCount && gChordTypes[id].id == id)
        {
            // After the swap the record holds the state just replaced, which is what the opposite
            // direction needs.
            std::swap(gChordTypes[id], record.type);
            to.push_back(std::move(record));
            RepaintChordColumn(id);
            MakeCurrent(-1, id);
        }
        return;
    }
    if (kind == kUndoWholeSet)
    {
        ChordUndoRecord record = std::move(from.back());
        from.pop_back();
        // The present set must be captured before InstallTables frees it, and it takes over the
        // step number so that the step keeps its identity in the other list.
        ChordUndoRecord now = WholeSet();
        now.step = step;
        InstallTables(record.diagrams, record.types);
        to.push_back(std::move(now));
        LayOutGrid();
        // The restored set may have fewer types than the current one: with 20 types left, a
        // current column of 20 becomes 19.
        MakeCurrent(-1, std::min<int>(gChordEditor.column, std::max(0, gChordSetHeader.typeCount - 1)));
        return;
    }
    int moved = 0;
    bool missing = false;
    ChordUndoRecord last;
    // Takes every diagram record of the step from the top. A cell edit has one record and a column
    // paste has one for each diagram it found.
    while (!from.empty() && from.back().step == step && from.back().kind == kUndoDiagram)
    {
        ChordUndoRecord record = std::move(from.back());
        from.pop_back();
        ChordDiagram* d = FindByKey(KeyOf(record.diagram));
        if (!d)
        {
            // A diagram whose key is no longer in the set cannot be restored. The rest of the step
            // is still applied, but the opposite list is then emptied, including what this loop
            // pushed, so a partly restored step cannot be reversed.
            missing = true;
            continue;
        }
        std::swap(*d, record.diagram);
        last = record;
        last.diagram = *d;
        to.push_back(std::move(record));
        ++moved;
    }
    if (missing)
        to.clear();
    if (moved == 0)
        return;
    const int column = last.diagram.chordType;
    // A single cell edit returns to its cell. Column pastes save their records with row -1 and so
    // select the header and repaint the whole column.
    if (moved == 1 && last.row >= 0)
    {
        RepaintChordCell(last.row, column);
        MakeCurrent(last.row, column);
    }
    else
    {
        MakeCurrent(-1, column);
        RepaintChordColumn(column);
    }
}

// The play timer: the next key of the chord.
void PlayNextKey(win::HWND, win::UINT, win::UINT_PTR, win::DWORD);

void SendKey(int device, int key, int velocity)
{
    // A short MIDI message is packed with the status in the low byte, then the key, then the
    // velocity: key 60 at velocity 64 gives 0x403C90. A note-on with velocity 0 counts as
    // note-off, which PlayChordNow uses to silence keys.
    gPlayer.SendMidiShort(device, static_cast<win::DWORD>(kNoteStatus) |
                                      static_cast<win::DWORD>(key & 0x7F) << 8 |
                                      static_cast<win::DWORD>(velocity & 0x7F) << 16);
}

void StopPlayTimer()
{
    // The timer belongs to no window, so the id returned by SetTimer is the one needed to stop it.
    // Dropping the pending keys as well keeps a later SendPendingKey from continuing the old
    // chord.
    if (gChordEditor.playTimer)
        win::KillTimer(nullptr, gChordEditor.playTimer);
    gChordEditor.playTimer = 0;
    gChordEditor.pendingCount = 0;
    gChordEditor.pendingNext = 0;
}

// Sends the next waiting key; false when none is left.
bool SendPendingKey()
{
    ChordEditorState& e = gChordEditor;
    if (e.pendingNext >= e.pendingCount || e.playDevice < 0 || !gPlayer.DeviceOpen(e.playDevice))
        return false;
    const int key = e.pendingKeys[e.pendingNext++];
    SendKey(e.playDevice, key, e.playVolume);
    // Each key sent is remembered so that the next chord can switch it off. The list starts empty
    // for each chord and at most kMaxSoundingKeys keys are pending, so the limit is not exceeded.
    if (e.soundingCount < kMaxSoundingKeys)
        e.soundingKeys[e.soundingCount++] = key;
    return true;
}

void PlayNextKey(win::HWND, win::UINT, win::UINT_PTR, win::DWORD)
{
    // The second test stops the timer on the tick that sends the last key, without waiting for an
    // idle tick. A closed device also ends the chord here.
    if (!SendPendingKey() || gChordEditor.pendingNext >= gChordEditor.pendingCount)
        StopPlayTimer();
}

} // namespace

int ChordRowSemitone(int row)
{
    // Row 0 (A) gives 21 % 12 = 9 and row 3 (C) gives 24 % 12 = 0. Adding kChordRoots keeps small
    // negative rows in range: row -1 gives 20 % 12 = 8.
    return ((row % kChordRoots) + kChordRoots + 9) % kChordRoots;
}

void BuildCellChordSymbol(const char* label, int chordType, ChordSymbolObject* out)
{
    if (!out || !label)
        return;
    static const char kLetters[] = "CDEFGAB";
    // The empty label is tested first because strchr would match the string's terminating zero and
    // yield index 7. Letters count from C = 0, and an unknown one falls back to 5, which is A.
    const char* letter = label[0] ? std::strchr(kLetters, label[0]) : nullptr;
    out->rootLetter = static_cast<std::uint8_t>(letter ? letter - kLetters : 5);
    // Only the spelling before the slash counts: "A#/B@" becomes A sharp, and "B/C@" becomes plain
    // B because its second character is neither sign.
    const char sign = label[0] ? label[1] : '\0';
    out->rootAccidental = sign == '#' ? ChordAccidental::Sharp : sign == '@' ? ChordAccidental::Flat
                                                                              : ChordAccidental::None;
    out->bassLetter = out->rootLetter;
    out->bassAccidental = out->rootAccidental;
    out->chordType = static_cast<std::uint8_t>(chordType);
    out->showName = 1;
    out->showDiagram = 1;
    out->UpdateChordCode();
}

ChordDiagram* FindCellDiagram(int row, int chordType)
{
    // A type above 255 would spill into the root byte of the key and find a different chord's
    // diagram, so it is refused here.
    if (row < 0 || row >= kChordRoots || chordType < 0 || chordType > 255)
        return nullptr;
    return FindByKey(static_cast<std::uint16_t>(chordType | ChordRowSemitone(row) << 8));
}

// ---- playing ----

void PlayChordNow(ScoreView* view, ChordSymbolObject* symbol, int stopOnly)
{
    ChordEditorState& e = gChordEditor;
    const int device = gPlayer.PortDevice(0);
    if (!gPlayer.DeviceOpen(device) && device > 0)
        gPlayer.OpenMidiOutPort(device, true);
    if (!gPlayer.DeviceOpen(device))
        return;
    // The timer of the previous chord must stop first, or its waiting keys could still sound after
    // the note-offs below.
    StopPlayTimer();
    e.playDevice = device;
    gPlayer.SendMidiShort(device, static_cast<win::DWORD>(kPlayStatus) |
                                      static_cast<win::DWORD>(kChordPlayProgram) << 8);
    for (int i = 0; i < e.soundingCount; ++i)
        SendKey(device, e.soundingKeys[i], 0);
    e.soundingCount = 0;
    // By now the old keys are off, so a stop request or a missing symbol ends with silence.
    if (stopOnly || !symbol)
        return;
    // The count is used as an index limit on pendingKeys, so it is held between 0 and the array's
    // size whatever the symbol returns.
    e.pendingCount = std::clamp(symbol->ChordKeys(view, e.pendingKeys, kMaxSoundingKeys), 0,
                                kMaxSoundingKeys);
    e.pendingNext = 0;
    // Clamping also protects the division below. Speed 8 gives 125 ms between keys, and the limits
    // 4 and 16 give 250 ms and 62 ms.
    e.playSpeed = std::clamp(e.playSpeed, kMinPlaySpeed, kMaxPlaySpeed);
    e.playVolume = std::clamp(e.playVolume, 0, 127);
    // The first key goes out without delay. A chord with no key, one key or a failed send needs no
    // timer.
    if (!SendPendingKey() || e.pendingNext >= e.pendingCount)
    {
        e.pendingCount = 0;
        return;
    }
    e.playTimer = win::SetTimer(nullptr, 0, static_cast<win::UINT>(1000 / e.playSpeed), PlayNextKey);
    // With no timer available the remaining keys are sent together rather than lost.
    if (!e.playTimer)
        FinishPlayingChord();
}

void FinishPlayingChord()
{
    // Ends when the pending keys run out or the device is no longer open; the keys sent stay in
    // the sounding list for the next PlayChordNow to switch off.
    while (SendPendingKey())
    {
    }
    StopPlayTimer();
}

// ---- undo ----

void ClearChordUndo()
{
    gChordEditor.undo.clear();
    gChordEditor.redo.clear();
    gChordEditor.stepCounter = 0;
}

void PushChordUndo(const ChordDiagram* diagram, int row)
{
    if (diagram)
        PushDiagram(*diagram, row, true);
}

void UndoChordEdit()
{
    TransferStep(gChordEditor.undo, gChordEditor.redo);
}

void RedoChordEdit()
{
    TransferStep(gChordEditor.redo, gChordEditor.undo);
}

// ---- clipboard ----

void EditClipboardCommand(ScoreDocument*, int command, int row, int column)
{
    ChordEditorState& e = gChordEditor;
    if (!gChordDiagrams || column < 0 || column >= gChordSetHeader.typeCount)
        return;
    // For a column command the diagram of row 0 stands in for the column, as its chordType is
    // enough to identify it.
    ChordDiagram* cell = FindCellDiagram(row < 0 ? 0 : row, column);
    switch (command)
    {
    case 57634: // Copy
    case 57635: // Cut
        // Cut needs a single cell; a column header can be copied but not cut or cleared.
        if (!cell || (command == 57635 && row < 0))
            return;
        // A copied column is remembered by its type through this one diagram. Its other diagrams
        // are read from the set when pasting, so changes made to that column in between are pasted
        // too.
        e.clipboard = *cell;
        e.clipboardKind = row < 0 ? kChordClipColumn : kChordClipDiagram;
        if (row < 0)
            e.initFromCopiedColumn = 1;
        if (command == 57635)
        {
            PushDiagram(*cell, row, true);
            ClearDiagram(cell);
            e.setChanged = 1;
            RepaintChordCell(row, column);
        }
        return;
    case 57632: // Clear
        if (!cell || row < 0)
            return;
        PushDiagram(*cell, row, true);
        ClearDiagram(cell);
        e.setChanged = 1;
        RepaintChordCell(row, column);
        return;
    case 57637: // Paste
        if (row >= 0)
        {
            // A cell accepts only a copied diagram, not a column, and a diagram is not pasted onto
            // the key it came from.
            if (!cell || e.clipboardKind != kChordClipDiagram || KeyOf(e.clipboard) == KeyOf(*cell))
                return;
            PushDiagram(*cell, row, true);
            TakeBytes(cell, e.clipboard);
            e.setChanged = 1;
            RepaintChordCell(row, column);
            return;
        }
        if (e.clipboardKind != kChordClipColumn || e.clipboard.chordType == column)
            return;
        {
            bool first = true;
            // Every diagram of the column is saved before any is overwritten. Only the first opens
            // a new step, so one undo restores the column.
            for (int r = 0; r < kChordRoots; ++r)
                if (ChordDiagram* target = FindCellDiagram(r, column))
                {
                    PushDiagram(*target, -1, first);
                    first = false;
                }
            for (int r = 0; r < kChordRoots; ++r)
            {
                // Source and target are paired by row, so each root receives the diagram of the
                // same root and nothing is transposed.
                ChordDiagram* source = FindCellDiagram(r, e.clipboard.chordType);
                ChordDiagram* target = FindCellDiagram(r, column);
                if (source && target)
                    TakeBytes(target, *source);
            }
        }
        e.setChanged = 1;
        RepaintChordColumn(column);
        return;
    default:
        return;
    }
}

// ---- chord types ----

void CleanChordTypeName(const char* typed, char* out, std::size_t size)
{
    std::string name = typed ? typed : "";
    // Cutting comes before trimming, so a blank exposed by the cut goes too: "Suspended four x" is
    // cut to "Suspended four " and ends as "Suspended four". A name made of blanks becomes empty.
    if (name.size() > static_cast<std::size_t>(kChordTypeNameChars))
        name.resize(static_cast<std::size_t>(kChordTypeNameChars));
    // The cast keeps characters above 127 from comparing as negative and being trimmed as blanks
    // where char is signed.
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ')
        name.pop_back();
    CopyText(out, size, name.c_str());
}

int AppendChordType(const char* name, int fromClipboard)
{
    // Type ids are stored in one byte and the diagram count in a signed 16-bit field, so the set
    // is refused more types before either would overflow.
    if (!gChordTypes || !gChordDiagrams || gChordSetHeader.typeCount >= 255 ||
        gChordSetHeader.diagramCount > 32767 - kChordRoots)
        return -1;
    ChordEditorState& e = gChordEditor;
    // The new id is the old count, which keeps each type's id equal to its index; TransferStep
    // relies on that.
    const int id = gChordSetHeader.typeCount;
    std::vector<ChordTypeRecord> types(gChordTypes, gChordTypes + gChordSetHeader.typeCount);
    std::vector<ChordDiagram> diagrams(gChordDiagrams, gChordDiagrams + gChordSetHeader.diagramCount);
    ChordTypeRecord type;
    type.id = static_cast<std::uint8_t>(id);
    type.flags = kChordTypeChanged;
    CleanChordTypeName(name, type.name, sizeof type.name);
    types.push_back(type);
    const bool copy = fromClipboard && e.clipboardKind == kChordClipColumn;
    // Here r is the root semitone itself, counted from C, not a grid row.
    for (int r = 0; r < kChordRoots; ++r)
    {
        ChordDiagram d;
        d.chordType = static_cast<std::uint8_t>(id);
        d.rootSemitone = static_cast<std::uint8_t>(r);
        ClearDiagram(&d);
        if (copy)
            for (const ChordDiagram& source : diagrams)
                if (source.chordType == e.clipboard.chordType && source.rootSemitone == r)
                {
                    // TakeBytes keeps the key of d, so the copy belongs to the new type. The
                    // source reference is finished with before push_back, which may reallocate the
                    // vector it points into.
                    TakeBytes(&d, source);
                    break;
                }
        diagrams.push_back(d);
    }
    InstallTables(diagrams, types);
    e.setChanged = 1;
    LayOutGrid();
    MakeCurrent(-1, id);
    return id;
}

bool RemoveChordType(int type)
{
    // Built-in types are refused, as are indexes past the end, before anything is saved for undo.
    if (!gChordTypes || !gChordDiagrams || type < kBuiltInChordTypes ||
        type >= gChordSetHeader.typeCount)
        return false;
    // The whole set is saved because later types are renumbered. Undoing this step first brings
    // the old numbers back, so older records beneath it find their types and diagrams again.
    PushRecord(WholeSet(), true);
    std::vector<ChordTypeRecord> types;
    for (int i = 0; i < gChordSetHeader.typeCount; ++i)
    {
        if (i == type)
            continue;
        ChordTypeRecord record = gChordTypes[i];
        // Closes the gap in the ids: after deleting type 17, type 18 becomes 17. The diagrams
        // below are renumbered the same way so that they stay with their type.
        if (record.id > type)
            --record.id;
        types.push_back(record);
    }
    std::vector<ChordDiagram> diagrams;
    for (int i = 0; i < gChordSetHeader.diagramCount; ++i)
    {
        ChordDiagram d = gChordDiagrams[i];
        if (d.chordType == type)
            continue;
        if (d.chordType > type)
            --d.chordType;
        diagrams.push_back(d);
    }
    InstallTables(diagrams, types);
    // From the deleted type onwards, the clipboard's type number would now name another column or
    // none, so the clipboard is emptied. Earlier types keep their numbers and may stay.
    if (gChordEditor.clipboardKind != 0 && gChordEditor.clipboard.chordType >= type)
        gChordEditor.clipboardKind = 0;
    gChordEditor.setChanged = 1;
    LayOutGrid();
    return true;
}

bool RenameChordType(int type, const char* name)
{
    if (!gChordTypes || type < 0 || type >= gChordSetHeader.typeCount)
        return false;
    ChordUndoRecord record;
    record.kind = kUndoType;
    record.row = -1;
    // The complete record is saved, flags included, so undo also takes back the changed mark set
    // below.
    record.type = gChordTypes[type];
    PushRecord(std::move(record), true);
    CleanChordTypeName(name, gChordTypes[type].name, sizeof gChordTypes[type].name);
    gChordTypes[type].flags |= kChordTypeChanged;
    gChordEditor.setChanged = 1;
    RepaintChordColumn(type);
    return true;
}

// ---- the set's files ----

int IsChordSetModified()
{
    ChordEditorState& e = gChordEditor;
    std::uint8_t now[kChordSetHeaderBytes];
    std::uint8_t saved[kChordSetHeaderBytes];
    // Both headers are encoded in the file's byte layout, so padding inside the structure cannot
    // show up as a difference. Changes to diagrams and types are not seen here and depend on
    // setChanged.
    EncodeChordSetHeader(gChordSetHeader, now);
    EncodeChordSetHeader(e.savedHeader, saved);
    // Counts, grid attributes, string names and the chord font; the magic,
    // version and reserved byte are the file's own.
    const bool differs = std::memcmp(now + 10, saved + 10, 6) != 0 ||
                         std::memcmp(now + 17, saved + 17, kChordSetHeaderBytes - 17) != 0;
    if (e.setChanged || differs)
    {
        e.savedAtExit = 1;
        return 1;
    }
    return 0;
}

void OpenSetInEditor(ScoreDocument* document, const char* loadName, const char* showName)
{
    ChordEditorState& e = gChordEditor;
    // The names are copied first because the arguments may point into buffers rewritten below,
    // such as gLoadedChordSetName.
    std::string load = loadName ? loadName : "";
    std::string show = showName ? showName : "";
    FreeChordDefinitionTables();
    LoadChordDefinitionFile(document, load.c_str());
    FontChoice& font = gChordSetHeader.chordFont;
    if (document)
        FillFontChoice(document, font.table, font.slot, font.styleFlags, &font);
    if (load.empty() || IsBuiltInChordSetName(load.c_str()))
        gChordSetHeader.reserved = 0;
    // Taken after the font and reserved byte were adjusted, so that these adjustments do not make
    // a freshly opened set look modified.
    e.savedHeader = gChordSetHeader;
    if (e.dialog)
    {
        char title[kChordSetNameChars + 64];
        std::snprintf(title, sizeof title, User().Translate("Chord Symbol Editor - %s"),
                      FileNamePart(show.c_str()));
        win::SetWindowText(e.dialog, title);
    }
    CopyText(gLoadedChordSetName, sizeof gLoadedChordSetName, show.c_str());
    // Keep the file as it was before this editing, once it is first saved.
    e.backupSource[0] = '\0';
    e.backupCopy[0] = '\0';
    std::string upper = load;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A backup is prepared only for a set shown under the name it was loaded from. The built-in
    // set, names without .CHD and files that are backups themselves are left out.
    if (!load.empty() && strcasecmp(load.c_str(), show.c_str()) == 0 &&
        !IsBuiltInChordSetName(load.c_str()) && upper.find(".CHD") != std::string::npos &&
        !BeginsWithBackup(load.c_str()))
    {
        char path[kChordPathSize];
        BuildChordFilePath(load.c_str(), path, sizeof path, ".CHD");
        const std::string found = win::FindExistingPath(path);
        const std::string folder(win::PathFolder(found));
        const std::string file(win::PathFileName(found));
        // Despite its name, backupSource is where the backup ends up: "My.CHD" leads to "BACKUP
        // My.CHD" in the same folder. backupCopy is the temporary copy made now.
        CopyText(e.backupSource, sizeof e.backupSource,
                 win::PathJoin(folder, std::string(kBackupPrefix) + " " + file).c_str());
        CopyText(e.backupCopy, sizeof e.backupCopy, win::PathJoin(folder, kEditorBackupFile).c_str());
        // If the copy fails both paths are cleared, which makes SaveSetFromEditor skip its backup
        // step.
        if (!win::CopyFile(found.c_str(), e.backupCopy, 0))
        {
            e.backupSource[0] = '\0';
            e.backupCopy[0] = '\0';
        }
    }
    LayOutGrid();
}

namespace
{

int Ask(win::HWND, const char* text, const char* caption, win::UINT flags)
{
    // Only the caption is translated here; callers pass text that is already translated or
    // formatted.
    return User().Message(text, User().Translate(caption), flags);
}

// The save-file dialog in the folder; the chosen path with ".CHD", or
// false when cancelled.
bool AskSaveName(win::HWND owner, const std::string& folder, std::string* chosen)
{
    char buffer[kChordSetNameChars + 1];
    CopyText(buffer, sizeof buffer, win::PathJoin(folder, "*.CHD").c_str());
    // The filter is a list of zero-terminated pairs ended by an empty string; the literal's own
    // final zero supplies that end.
    static const char kFilter[] = " Chord definition file (*.chd)\0*.CHD\0";
    win::OPENFILENAMEA record;
    record.hwndOwner = owner;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = buffer;
    record.nMaxFile = static_cast<win::DWORD>(sizeof buffer);
    record.lpstrInitialDir = gChordPath;
    record.lpstrTitle = "Save Chord Definition File";
    record.lpstrDefExt = "CHD";
    record.Flags = win::OFN_HIDEREADONLY;
    if (!User().AskSaveFileName(owner, &record))
        return false;
    buffer[sizeof buffer - 1] = '\0';
    std::string name = buffer;
    // Only a dot inside the file name starts an extension. "Set.old" becomes "Set.CHD", while a
    // dot in a folder name is left alone and ".CHD" is just appended.
    const std::size_t base = name.size() - std::strlen(FileNamePart(name.c_str()));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= base)
        name.resize(dot);
    *chosen = name + ".CHD";
    return true;
}

} // namespace

int SaveSetFromEditor(ScoreView*, win::HWND owner, int askName)
{
    ChordEditorState& e = gChordEditor;
    std::string chosen;
    // The first round may use the present name, but every continue below comes back with ask set,
    // so a refused choice leads to the file dialog again.
    for (bool ask = askName != 0;; ask = true)
    {
        const std::string name = gLoadedChordSetName;
        std::string folder(win::PathFolder(name));
        if (folder.empty() || FileNamePart(name.c_str()) == name.c_str())
            folder = gChordPath;
        // The present name is used without a dialog only when it names a real target: not empty,
        // not the built-in set and without a wildcard.
        if (!ask && !name.empty() && !IsBuiltInChordSetName(name.c_str()) &&
            name.find('*') == std::string::npos)
        {
            // Declining here cancels the save, whereas declining for a name picked in the dialog
            // returns to the dialog.
            if (BeginsWithBackup(name.c_str()) &&
                Ask(owner, User().Translate(kBackupQuestion), kSaveCaption,
                    win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
                return 0;
            chosen = name;
            break;
        }
        if (!AskSaveName(owner, folder, &chosen))
            return 0;
        if (strcasecmp(FileNamePart(chosen.c_str()), "VL Default.CHD") == 0)
        {
            Ask(owner, User().Translate(kBuiltInRefused), kSaveCaption, win::MB_OK | win::MB_ICONSTOP);
            continue;
        }
        if (BeginsWithBackup(chosen.c_str()) &&
            Ask(owner, User().Translate(kBackupQuestion), kSaveCaption,
                win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            continue;
        if (win::FileExists(chosen.c_str()))
        {
            char format[256];
            if (User().String(kReplaceString, format, sizeof format) <= 0)
                CopyText(format, sizeof format, "File already exists.  Replace %s ?");
            char text[kChordPathSize + 256];
            std::snprintf(text, sizeof text, format, chosen.c_str());
            if (Ask(owner, text, kSaveCaption, win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
                continue;
        }
        const std::string chosenFolder(win::PathFolder(chosen));
        // The chosen folder becomes the chord folder, where the next dialog starts if the set's
        // name has no folder.
        if (!chosenFolder.empty() && FileNamePart(chosen.c_str()) != chosen.c_str())
            CopyText(gChordPath, sizeof gChordPath, chosenFolder.c_str());
        break;
    }
    e.savedAtExit = 0;
    // The copy made on opening replaces any earlier backup before the set is written. Clearing
    // backupCopy limits this to the first save, so later saves leave the state from before the
    // editing in the backup.
    if (e.backupSource[0] && e.backupCopy[0])
    {
        win::DeleteFile(e.backupSource);
        win::MoveFile(e.backupCopy, e.backupSource);
        e.backupCopy[0] = '\0';
    }
    // SaveChordDefinitionFile is passed no path, so the chosen name has to be in place before the
    // call.
    CopyText(gLoadedChordSetName, sizeof gLoadedChordSetName, chosen.c_str());
    if (!SaveChordDefinitionFile())
    {
        char text[kChordPathSize + 128];
        std::snprintf(text, sizeof text, User().Translate("Cannot write \"%s\"."), chosen.c_str());
        Ask(owner, text, kSaveCaption, win::MB_OK | win::MB_ICONSTOP);
        // Keeps the set marked as modified after a failed write, so closing will ask about it
        // again.
        e.setChanged = 1;
        return 0;
    }
    e.savedHeader = gChordSetHeader;
    e.setChanged = 0;
    LayOutGrid();
    // Undo cannot reach back past a save. TransferStep leaves setChanged alone, so an undo across
    // this point would change the set without marking it modified.
    ClearChordUndo();
    return 1;
}

int AskToSaveChordSet(ScoreView* view, win::HWND owner)
{
    if (!IsChordSetModified())
        return 1;
    char text[kChordSetNameChars + 128];
    std::snprintf(text, sizeof text, User().Translate(kSaveChanges), gLoadedChordSetName);
    char caption[64];
    if (User().String(kSaveAsCaptionString, caption, sizeof caption) <= 0)
        CopyText(caption, sizeof caption, kSaveCaption);
    const int answer = User().Message(text, caption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL)
        return 0;
    // A save that fails or is cancelled returns 0, which callers see just like Cancel, so the
    // changes are not given up. Answering No returns 1 and leaves the set unsaved.
    if (answer == win::IDYES)
        return SaveSetFromEditor(view, owner, 0);
    return 1;
}

void RepaintChordCell(int row, int column)
{
    // Without a grid window this does nothing, so editing functions can call it unconditionally.
    // The column goes in the low word and the row in the high word.
    if (gChordEditor.grid)
        win::SendMessage(gChordEditor.grid, GM_INVALIDATECELL,
                         static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(column),
                                                                static_cast<win::WORD>(row))),
                         0);
}

void RepaintChordColumn(int column)
{
    // Unlike the cell message, the column is passed as the whole parameter, not packed with a row.
    if (gChordEditor.grid)
        win::SendMessage(gChordEditor.grid, GM_INVALIDATECOLUMN, static_cast<win::WPARAM>(column), 0);
}
