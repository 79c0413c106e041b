#pragma once
// The editing of a barline through its measure column: selection, drags,
// its menu and keys, inserting and deleting measures at it. The work needs
// the view; the view code registers it at start-up, and until then every
// operation refuses (0) and draws nothing.
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>

class MeasureColumn;
class ScoreView;
struct SelectionGrip;

class BarlineEditing
{
  public:
    virtual ~BarlineEditing() = default;
    virtual int OnSelected(MeasureColumn*, ScoreView*) { return 0; }
    virtual void RefreshGrip(MeasureColumn*, SelectionGrip*, int) {}
    virtual int EditProperties(MeasureColumn*, ScoreView*, SelectionGrip*) { return 0; }
    virtual void DrawDragImage(MeasureColumn*, SelectionGrip*, SelectionGrip*) {}
    virtual void DrawAtGrip(MeasureColumn*, SelectionGrip*, int) {}
    virtual void BeginDrag(MeasureColumn*, SelectionGrip*) {}
    virtual int DropAt(MeasureColumn*, SelectionGrip*, SelectionGrip*) { return 0; }
    virtual void DragGrip(MeasureColumn*, SelectionGrip*, SelectionGrip*, const win::POINT*) {}
    virtual void SetCursor(MeasureColumn*, ScoreView*, int) {}
    virtual int FollowOwner(MeasureColumn*, SelectionGrip*) { return 0; }
    virtual int DeleteSelected(MeasureColumn*, ScoreView*, SelectionGrip*) { return 0; }
    virtual int OnInsertKey(MeasureColumn*, ScoreView*, SelectionGrip*) { return 0; }
    virtual int OnCommand(MeasureColumn*, SelectionGrip*, SelectionGrip*, std::uint32_t,
                          ObjectValue)
    {
        return 0;
    }
};

// The registered editing, or the refusing default.
BarlineEditing& BarlineEditor();
// Registers the editing (null restores the default); returns the former.
BarlineEditing* SetBarlineEditing(BarlineEditing* editing);

// Set only while a drop shows its page again: selecting and dropping a
// barline then do nothing. Every other barline operation clears it.
extern std::uint8_t gSuppressBarlineGrips;
