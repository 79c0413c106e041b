#pragma once
// Saves the Notes and Heads palettes' buttons and selections and the
// tuplet settings, and puts them back when the test ends.
#include "notes/NotesPalette.h"
#include "view/PaletteDefinitions.h"

#include <vector>

class NotesPaletteGuard
{
  public:
    NotesPaletteGuard() : settings_(gTupletSettings)
    {
        for (ToolPalette* p : {&gNTool, &gHTool})
            saved_.push_back(
                {p, p->selected, std::vector<ToolRecord>(p->table, p->table + p->buttonCount)});
    }
    ~NotesPaletteGuard()
    {
        for (Saved& s : saved_)
        {
            s.palette->selected = s.selected;
            for (int i = 0; i < s.palette->buttonCount; ++i)
            {
                const win::HWND button = s.palette->table[i].button;
                s.palette->table[i] = s.records[static_cast<std::size_t>(i)];
                s.palette->table[i].button = button;
            }
        }
        gTupletSettings = settings_;
    }
    NotesPaletteGuard(const NotesPaletteGuard&) = delete;
    NotesPaletteGuard& operator=(const NotesPaletteGuard&) = delete;

    // Sets the palette's state directly, as its clicks would leave it.
    static void Select(int button) { gNTool.selected = static_cast<std::uint8_t>(button); }
    static void Latch(int button, bool on = true) { gNTool.table[button].marked = on ? 1 : 0; }
    static void ShowIndex(int button, int index)
    {
        gNTool.table[button].index = static_cast<std::uint8_t>(index);
    }

  private:
    struct Saved
    {
        ToolPalette* palette;
        std::uint8_t selected;
        std::vector<ToolRecord> records;
    };
    std::vector<Saved> saved_;
    TupletSettings settings_;
};
