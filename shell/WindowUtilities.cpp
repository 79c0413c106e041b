/*
 * Answers tool-bar notifications, mainly by finding the tip of a command, and adds helpers that
 * stop playback and count views and documents. OnToolbarNotify hands a tip request to ToolTipText,
 * which names the undo or redo step itself and otherwise loads the string that ToolTipString
 * picks. That lookup tries the toggles, then the voice buttons, then the table. ToolTipStringIds
 * walks the same three sources, so a new source belongs in both.
 */
#include "shell/WindowUtilities.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "shell/DialogRunners.h"
#include "shell/Options.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
// Tool-bar customisation queries.
constexpr win::UINT kToolbarFirst = 0u - 700u;
// The codes count down from zero in unsigned arithmetic: this one is 4294966590, which is -706 as
// a signed number.
constexpr win::UINT kToolbarQueryInsert = kToolbarFirst - 6;
constexpr win::UINT kToolbarQueryDelete = kToolbarFirst - 7;

constexpr int kShowHiddenCommand = 40405;
constexpr int kRulerCommand = 40149;
constexpr int kMarginsCommand = 40151;
constexpr int kScrollModeCommand = 40350;
constexpr int kFirstVoiceCommand = 42039;
constexpr int kUndoCommand = 57643;
constexpr int kRedoCommand = 57644;
// Voice buttons 1 to 4 sit in the order 1, 3, 2, 4 on the bar.
constexpr int kVoiceStrings[4] = {1703, 1705, 1704, 1706};

// Buttons whose tool tip tells their state: the string while on, while off.
struct ToggleTip
{
    int command;
    int on;
    int off;
};
constexpr ToggleTip kToggleTips[4] = {{kShowHiddenCommand, 1490, 1631},
                                      {kRulerCommand, 1492, 1633},
                                      {kMarginsCommand, 1491, 1632},
                                      {kScrollModeCommand, 1653, 1654}};

// A null view counts as off for margins and scroll mode; the other two states are program-wide.
// The default case stands for scroll mode, so a new row in kToggleTips needs its own case here.
bool ToggleOn(const ScoreView* view, int command)
{
    switch (command)
    {
    case kShowHiddenCommand: return gShowHidden != 0;
    case kRulerCommand: return gRulerOn != 0;
    case kMarginsCommand: return view && view->showMargins;
    default: return view && view->scrollView;
    }
}
} // namespace

// The loops stop at command 0, so the zero row must stay last. It is counted in the 45, and an
// added row needs the size raised here and in the header.
const ToolTipRow kToolTipTable[45] = {
    {100, 1595},   {42035, 1645}, {42038, 1573}, {42037, 1650}, {42043, 1467}, {42030, 1594},
    {42031, 1537}, {42044, 1506}, {42036, 1646}, {57600, 1536}, {57601, 1555}, {57603, 1620},
    {57607, 1596}, {57635, 1435}, {57634, 1427}, {40216, 1428}, {57637, 1570}, {57632, 1422},
    {42022, 1020}, {42023, 1021}, {42024, 1022}, {42025, 1023}, {42026, 1024}, {42027, 1591},
    {42028, 1709}, {42029, 79},   {40131, 1608}, {40145, 1494}, {42085, 1474}, {40429, 1317},
    {57680, 1538}, {57651, 1670}, {57652, 1671}, {57648, 1557}, {40225, 1624}, {40222, 1406},
    {40223, 1501}, {40224, 1696}, {40226, 1485}, {40161, 1546}, {40162, 1641}, {40163, 1507},
    {40352, 1470}, {40454, 1534}, {0, 0}};

void Beep(win::UINT type)
{
    win::MessageBeep(type);
}

int StopPlaybackForView(ScoreView* view)
{
    // Cleared before the early return, so it is reset even when nothing plays.
    gMessageBoxActive = 0;
    if (!gPlayer.playing && !gPlayer.recording)
        return 1;
    gPlayer.paused = 0;
    gPlayer.running = 0;
    // SendMessage returns after the window has handled the message, so the caller goes on only
    // then. Without a window just the two flags are cleared.
    if (view && view->window)
        win::SendMessage(view->window, WM_PLAYER_STOP, kStopCode, 0);
    return 1;
}

int CountViews()
{
    int count = 0;
    for (ScoreView* view = gViewList; view; view = view->nextView)
        ++count;
    return count;
}

int CountDocuments()
{
    int count = 0;
    for (ScoreDocument* document = gDocumentList; document;)
    {
        ++count;
        // The link to the next document lies in the pool, so a document without a pool ends the
        // count.
        const DocumentPool* next = document->pool ? document->pool->nextDocument : nullptr;
        document = next ? next->document : nullptr;
    }
    return count;
}

namespace
{
// The string of a command's tool tip; 0 for none.
int ToolTipString(const ScoreView* view, int command)
{
    for (const ToggleTip& tip : kToggleTips)
        if (tip.command == command)
            return ToggleOn(view, command) ? tip.on : tip.off;
    // Command 42040, the second button, gives index 1 and so string 1705.
    if (command >= kFirstVoiceCommand && command < kFirstVoiceCommand + 4)
        return kVoiceStrings[command - kFirstVoiceCommand];
    // The undo and redo buttons name their step (ToolTipText).
    if (command == kUndoCommand || command == kRedoCommand)
        return 0;
    for (const ToolTipRow* row = kToolTipTable; row->command; ++row)
        if (row->command == command)
            return row->string;
    return 0;
}
} // namespace

// The array reference keeps the size in the type: sizeof text is 80, so both ways of filling it
// leave room for the terminator.
void ToolTipText(ScoreView* view, int command, char (&text)[80])
{
    text[0] = '\0';
    if (command == kUndoCommand || command == kRedoCommand)
    {
        // The step the button would undo or redo, cut to the tip's field.
        const ScoreDocument* document = view ? view->document : nullptr;
        const char* step = command == kUndoCommand ? UndoDescription(document) : RedoDescription(document);
        // No description gives an empty tip.
        std::snprintf(text, sizeof text, "%s", step ? step : "");
        return;
    }
    if (const int string = ToolTipString(view, command))
        LoadUiString(string, text, sizeof text);
}

std::vector<int> ToolTipStringIds()
{
    std::vector<int> ids;
    for (const ToggleTip& tip : kToggleTips)
    {
        ids.push_back(tip.on);
        ids.push_back(tip.off);
    }
    ids.insert(ids.end(), std::begin(kVoiceStrings), std::end(kVoiceStrings));
    for (const ToolTipRow* row = kToolTipTable; row->command; ++row)
        ids.push_back(row->string);
    return ids;
}

win::LRESULT OnToolbarNotify(ScoreView* view, win::WPARAM, win::NMHDR* header)
{
    if (!header)
        return 0;
    if (header->code == kToolbarQueryInsert || header->code == kToolbarQueryDelete)
        return 1;
    if (header->code != win::TTN_NEEDTEXT)
        return 0;
    // The header is the first member of NMTTDISPINFO, so the cast holds, but only for the code
    // tested above.
    auto* info = reinterpret_cast<win::NMTTDISPINFO*>(header);
    ToolTipText(view, static_cast<int>(header->idFrom), info->szText);
    // The text lies in the sender's own structure and so outlives this call.
    info->lpszText = info->szText;
    return 0;
}
