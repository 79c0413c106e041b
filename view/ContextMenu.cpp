/*
 * Picks, adjusts and tracks the pop-up menu for a right click and carries out the command chosen
 * from it. ShowContextMenu drives the whole path: the hover handle gives a menu name, the name
 * gives a position in the menu resource, and the loaded sub-menu is adjusted to the hovered object
 * before it is tracked. The chosen command then either runs a dialog directly or is posted to the
 * frame window. The view's hoverHandle is the shared state, read again at each stage, and the
 * loaded menu is freed before the command is dispatched.
 */
#include "view/ClipTransfer.h"
#include "view/ScoreClipboard.h"
#include "view/ContextMenu.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/ChordNavigation.h"
#include "notes/SlurObject.h"
#include "render/SelectionGrip.h"
#include "shell/DialogRunners.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/PageSetup.h"
#include "shell/DialogUtilities.h"
#include "shell/MeasureDialogs.h"
#include "model/UserServices.h"
#include "model/ObjectChains.h"
#include "shell/Translation.h"
#include "notes/RestObject.h"
#include "text/LineObject.h"
#include "view/DescribeSelection.h"
#include "view/MarqueeObject.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "win/clipboard.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/resource.h"
#include "win/window.h"

#include <cstring>

namespace
{

constexpr const char* kPopupMenus = "POPUPMENUS";
// Menu names are compared letter by letter with the top-level texts of the untranslated resource,
// so a change there has to be made here too.
constexpr const char* kPageMenu = "PAGEMENU";
constexpr const char* kImageMenu = "IMAGEMENU";
constexpr const char* kNoteMenu = "NOTEMENU";
// A beam group's handles from this part on stand for its notes and rests.
constexpr int kFirstNotePart = 3;
// Pixels between the pointer and the menu.
constexpr int kMenuOffset = 16;
constexpr std::uint8_t kLineArrow = 0x08;

struct MenuOfType
{
    std::uint32_t type;
    const char* name;
};
// The sub-menus by object type; every other type shows IMAGEMENU.
constexpr MenuOfType kMenuOfType[] = {
    {ObjectType::Slur, "SLURMENU"},        {ObjectType::Tie, "SLURMENU"},
    {ObjectType::Text, "TEXTBOXMENU"},     {ObjectType::StaffLabel, "TEXTBOXMENU"},
    {ObjectType::Hairpin, "HAIRPINMENU"},  {ObjectType::ChordSymbol, "HAIRPINMENU"},
    {ObjectType::Line, "LINEMENU"},        {ObjectType::Ellipse, "GRAPHICMENU"},
    {ObjectType::Box, "GRAPHICMENU"},      {ObjectType::StaffFocus, "STAFFMENU"},
    {ObjectType::Clef, "MIDIMSGMENU"},     {ObjectType::DynamicMarking, "MIDIMSGMENU"},
    {ObjectType::PedalMark, "MIDIMSGMENU"}, {ObjectType::TempoMark, "MIDIMSGMENU"},
    {ObjectType::MidiEvent, "MIDIMSGMENU"}, {34, "MIDIMSGMENU"},
    {ObjectType::RepeatEnding, "MIDIMSGMENU"}, {ObjectType::OctaveLine, "MIDIMSGMENU"},
    {ObjectType::Picture, "MIDIMSGMENU"},  {ObjectType::TextLine, "TEXTMENU"},
    {ObjectType::Lyric, "TEXTMENU"},       {ObjectType::Accent, "ACCIMENU"},
    {ObjectType::Accidental, "ACCIMENU"},  {ObjectType::BeamGroup, kNoteMenu},
    {ObjectType::Rest, "RESTMENU"},        {ObjectType::Tuplet, "TUPLETMENU"},
    {ObjectType::GuideLine, "GUIDEMENU"},  {ObjectType::Marquee, "MARQUEEMENU"},
    {ObjectType::System, "BARLINEMENU"},   {ObjectType::MeasureColumn, "BARLINEMENU"},
};

// Page-layout items that the scroll view has no page for.
constexpr win::UINT kPageLayoutItems[] = {42085, 42117, 42118, 42119, 40116, 40178, 42252};

constexpr win::UINT kPaste = 57637;
constexpr win::UINT kPasteNotes = 40117;
constexpr win::UINT kPasteMeasures = 40118;
constexpr win::UINT kPasteText = 40119;
constexpr win::UINT kPastePicture = 40120;
// Counted from 0, so this is the page menu's second item. It opens a sub-menu and is reached by
// position, so an item inserted above it would shift it.
constexpr int kPasteSpecialPosition = 1;
constexpr win::UINT kMidiPlayback = 42109;
constexpr win::UINT kFlip = 40352;
constexpr win::UINT kTieToNote = 42267;
constexpr win::UINT kSnapGuides = 42234;
constexpr win::UINT kSolo = 42112;
constexpr win::UINT kMute = 42113;
constexpr win::UINT kInsertStaff = 42105;
constexpr win::UINT kDelete = 57632;
constexpr win::UINT kToggleNoteRest = 42125;

// The first matching entry wins, and several types may share one menu. The returned pointer is the
// table's own, which ContextMenuName relies on when it compares with kNoteMenu.
const char* MenuNameOfType(std::uint32_t type)
{
    for (const MenuOfType& entry : kMenuOfType)
        if (entry.type == type)
            return entry.name;
    return kImageMenu;
}

ScoreObject* HandleObject(ScoreView* view)
{
    return view->hoverHandle ? view->hoverHandle->object : nullptr;
}

void Enable(win::HMENU menu, win::UINT id, bool enabled)
{
    win::EnableMenuItem(menu, id, win::MF_BYCOMMAND | (enabled ? win::MF_ENABLED : win::MF_GRAYED));
}

void Check(win::HMENU menu, win::UINT id, bool checked)
{
    win::CheckMenuItem(menu, id, win::MF_BYCOMMAND | (checked ? win::MF_CHECKED : win::MF_UNCHECKED));
}

// The result counts from 1, so 0 is free to mean a null staff or one that is not in the document.
int StaffIndexOf(ScoreDocument* document, const Staff* staff)
{
    for (int index = 1; staff && index <= document->staffCount; ++index)
        if (document->StaffAt(index) == staff)
            return index;
    return 0;
}

// The item's text names the action and not the state: a slur with kMidiOff set offers to enable
// playback.
void AdjustSlur(win::HMENU menu, SlurObject* slur)
{
    const char* text = (slur->flags & SlurObject::kMidiOff) ? "Enable MIDI Playback"
                                                             : "Disable MIDI Playback";
    char buffer[128];
    // The menu call takes a writable char pointer, hence the buffer. The "%s" keeps a percent sign
    // in a translation from being read as a format, and a text longer than 127 characters is cut.
    std::snprintf(buffer, sizeof buffer, "%s", User().Translate(text));
    win::MENUITEMINFO info;
    info.fMask = win::MIIM_STRING;
    info.dwTypeData = buffer;
    win::SetMenuItemInfoA(menu, kMidiPlayback, win::FALSE, &info);
}

void AdjustStaffFocus(ScoreView* view, win::HMENU menu, StaffFocusObject* focus)
{
    ScoreDocument* document = view->document;
    const int staff = StaffIndexOf(document, focus->staff);
    // The flag arrays count from 0 and the staff index from 1, so staff 1 reads element 0. An
    // index of 0, for a staff not found, must not reach the arrays; it leaves both items
    // unchecked.
    const bool valid = staff >= 1 && staff <= ScoreDocument::kMaxStaves;
    Check(menu, kMute, valid && document->staffMute[staff - 1]);
    Check(menu, kSolo, valid && document->staffSolo[staff - 1]);
    if (view->scrollView)
    {
        Enable(menu, kDelete, false);
        Enable(menu, kInsertStaff, false);
    }
}

bool PictureOnClipboard()
{
    return win::IsClipboardFormatAvailable(win::CF_BITMAP) ||
           win::IsClipboardFormatAvailable(win::CF_DIB) ||
           win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE);
}

// Grays the page-layout items in the scroll view, then fits the paste items to what can be pasted.
// When there is nothing at all, the paste item and the whole paste sub-menu are grayed; otherwise
// each entry of the sub-menu follows its own kind of content.
void AdjustPageMenu(ScoreView* view, win::HMENU menu)
{
    if (view->scrollView)
        for (win::UINT id : kPageLayoutItems)
            Enable(menu, id, false);
    const bool text = win::IsClipboardFormatAvailable(win::CF_TEXT);
    const bool picture = PictureOnClipboard();
    // Comes before the two questions about the score clipboard, because a copy taken in here
    // replaces that clipboard and changes their answers.
    TakeForeignClipData();
    const bool notes = NoteClipboardHasNotes();
    const bool measures = ScoreClipboardHasSelection();
    if (!text && !picture && !notes && !measures)
    {
        Enable(menu, kPaste, false);
        win::EnableMenuItem(menu, kPasteSpecialPosition, win::MF_BYPOSITION | win::MF_GRAYED);
        return;
    }
    win::HMENU special = win::GetSubMenu(menu, kPasteSpecialPosition);
    Enable(special, kPasteNotes, notes);
    Enable(special, kPasteMeasures, measures);
    Enable(special, kPasteText, text);
    Enable(special, kPastePicture, picture);
}

// 40117 to 40120 and the other commands the focused note takes first.
struct CommandRange
{
    // Both ends belong to the range; a single command has the same number twice.
    win::UINT first;
    win::UINT last;
};
constexpr CommandRange kFocusFirstCommands[] = {
    {40117, 40120}, {40145, 40145}, {40161, 40161}, {40178, 40178}, {40216, 40216},
    {40355, 40357}, {40363, 40366}, {40370, 40371}, {40415, 40415}, {40426, 40426},
    {42051, 42051}, {42054, 42055}, {42085, 42085}, {42125, 42125}, {42130, 42130},
    {42140, 42140}, {42159, 42162}, {42234, 42234}, {42252, 42252}, {42268, 42268},
    {57634, 57635}, {57637, 57637}, {57642, 57642},
};
constexpr CommandRange kPostedCommands[] = {
    {40162, 40163}, {40222, 40224}, {40226, 40226}, {40351, 40353}, {40452, 40452},
    {42056, 42056}, {42102, 42103}, {42105, 42105}, {42108, 42114}, {42126, 42127},
    {42193, 42199}, {42213, 42213}, {42267, 42267}, {42279, 42279}, {57632, 57632},
};

// The array's size is part of the parameter type, so tables of different lengths can be passed
// without a count.
template <std::size_t N>
bool InRanges(const CommandRange (&ranges)[N], int command)
{
    // The ids are unsigned and the command is an int, so the bounds are cast to keep the
    // comparison signed.
    for (const CommandRange& range : ranges)
        if (command >= static_cast<int>(range.first) && command <= static_cast<int>(range.last))
            return true;
    return false;
}

constexpr int kMeasureNumbers = 40211;
constexpr int kPageSetup = 40116;
constexpr int kSetStaffSize = 42118;
constexpr int kSetMeasureNumber = 42115;
constexpr int kHideMeasureObjects = 42116;
constexpr int kSetMargins = 42117;
constexpr int kSetPageNumber = 42119;
constexpr int kDocumentProperties = 42252;
constexpr int kEdit = 42101;
constexpr int kTieRemoveCommand = 42279;
constexpr int kMeasureNumberingPage = 629;
constexpr int kPageSetupPage = 633;
constexpr int kStaffSizePage = 628;

void PostToFrame(int command, win::LPARAM lParam)
{
    // A high word of 1 marks a WM_COMMAND as coming from an accelerator, while the low word holds
    // the command: 42252 is sent as 65536 + 42252 = 107788.
    win::PostMessage(User().Frame(), win::WM_COMMAND, static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(command), 1)), lParam);
}

// Document Properties opening at the page of the template id.
void PostPropertiesPage(int templateId)
{
    // The page travels as a pointer in lParam and is used after this function has returned, so the
    // page objects must outlive the call. If no page has the template id, lParam stays 0.
    SheetPage* const* pages = nullptr;
    const int count = DocumentSheetPages(&pages);
    win::LPARAM page = 0;
    for (int i = 0; i < count; ++i)
        if (pages[i]->working.templateId == templateId)
            page = reinterpret_cast<win::LPARAM>(pages[i]);
    PostToFrame(kDocumentProperties, page);
}

// Hides the hover and empties both status texts, but leaves hoverHandle itself in place.
void ClearHover(ScoreView* view)
{
    view->hoverShown = 0;
    User().StatusText(0, "");
    User().StatusText(1, "");
}

} // namespace

// Without a shown hover or an object under it, the page menu is meant. Null means that no menu
// opens at all: LoadContextMenu turns it into an empty result and ShowContextMenu stops there.
const char* ContextMenuName(ScoreView* view)
{
    if (!view || !view->hoverShown || !view->hoverHandle)
        return kPageMenu;
    ScoreObject* object = view->hoverHandle->object;
    if (!object)
        return kPageMenu;
    // While a marquee is shown, it is the one object that gets a menu.
    if (MarqueeObject::IsShown(view) && object != &view->ownMarquee)
        return nullptr;
    const char* name = MenuNameOfType(object->typeId);
    // Comparing pointers is enough here because the table entry for beam groups uses kNoteMenu
    // itself; a separate literal with the same letters need not compare equal.
    if (name == kNoteMenu)
    {
        const SelectionGrip* handle = view->hoverHandle;
        // A beam group has a menu just for its notes and rests: part 2 gives none, and part 3
        // gives one if the handle refers to a note or rest.
        if (handle->part < kFirstNotePart || !IsNoteOrRest(handle->referencedNote))
            return nullptr;
    }
    return name;
}

// Loads the menu from the program's own module, looks through the top-level texts and destroys it
// again. The first match ends the search; a null name, a failed load or an unknown name all give
// -1.
int ContextMenuPosition(const char* name)
{
    win::HMENU plain = name ? win::LoadMenu(nullptr, kPopupMenus) : nullptr;
    if (!plain)
        return -1;
    int found = -1;
    const int count = win::GetMenuItemCount(plain);
    for (int position = 0; position < count && found < 0; ++position)
    {
        char text[64] = {};
        win::GetMenuStringA(plain, static_cast<win::UINT>(position), text, sizeof text,
                            win::MF_BYPOSITION);
        if (std::strcmp(text, name) == 0)
            found = position;
    }
    win::DestroyMenu(plain);
    return found;
}

// The name is looked up in the untranslated menu and the position applied to the translated one,
// so both must keep their top-level items in the same order. The caller frees a successful result
// with FreeContextMenu; a failed one has already been freed and emptied.
ContextMenu LoadContextMenu(const char* name)
{
    ContextMenu result;
    const int position = ContextMenuPosition(name);
    if (position < 0)
        return result;
    result.all = LoadTranslatedMenu(gResourceModule, kPopupMenus);
    result.menu = result.all ? win::GetSubMenu(result.all, position) : nullptr;
    if (!result.menu)
        FreeContextMenu(&result);
    return result;
}

void FreeContextMenu(ContextMenu* menu)
{
    // Destroying the whole menu also destroys its sub-menus, so the menu member needs no call of
    // its own. Clearing both members keeps a second call from destroying the handle again.
    if (menu->all)
        win::DestroyMenu(menu->all);
    *menu = ContextMenu{};
}

// Works on the object under the hover handle; without one, the menu stays as it was loaded. Object
// types not listed in the switch need no changes to their items.
void AdjustContextMenu(ScoreView* view, win::HMENU menu, const char* name)
{
    ScoreObject* object = HandleObject(view);
    if (!menu || !object)
        return;
    switch (object->typeId)
    {
    case ObjectType::Slur:
        AdjustSlur(menu, static_cast<SlurObject*>(object));
        break;
    case ObjectType::Line:
        Enable(menu, kFlip, (static_cast<LineObject*>(object)->style & kLineArrow) != 0);
        break;
    case ObjectType::TextLine:
        Enable(menu, kTieToNote, object->OwnerKind() == OwnerKindOf::NoteOrRest ||
                                     object->OwnerKind() == static_cast<int>(ObjectType::Rest));
        break;
    case ObjectType::GuideLine:
        Check(menu, kSnapGuides, gSnapGuidelines != 0);
        break;
    case ObjectType::StaffFocus:
        AdjustStaffFocus(view, menu, static_cast<StaffFocusObject*>(object));
        break;
    case ObjectType::BeamGroup:
    {
        ScoreObject* note = view->hoverHandle->referencedNote;
        // Enabled when the chord has a single note, that is, when its first and last note are the
        // same object. The type test comes first, so the chord functions are not called with
        // something else.
        Enable(menu, kToggleNoteRest,
               IsNoteOrRest(note) && FirstChordNote(note) == LastChordNote(note));
        break;
    }
    case ObjectType::Marquee:
        if (name && std::strcmp(name, kPageMenu) == 0)
            AdjustPageMenu(view, menu);
        break;
    default:
        break;
    }
}

// The caller's point is changed in place. On a screen 1920 wide, x = 1000 lies past 960 and
// becomes 984 with the menu's right edge there; x = 960 is not past it and becomes 976, with the
// menu opening to the right. TPM_RETURNCMD makes the tracking call return the command instead of
// sending it.
win::UINT ContextMenuPlacement(win::POINT* screen)
{
    const win::UINT flags = win::TPM_RETURNCMD | win::TPM_RIGHTBUTTON | win::TPM_VCENTERALIGN;
    if (screen->x > win::GetSystemMetrics(win::SM_CXFULLSCREEN) / 2)
    {
        screen->x -= kMenuOffset;
        return flags | win::TPM_RIGHTALIGN;
    }
    screen->x += kMenuOffset;
    return flags;
}

// The switch goes first and handles the commands that need a dialog or a certain properties page.
// The rest are looked up in the two range tables and posted; a command in neither, such as 42104,
// is posted as kEdit.
void DispatchContextCommand(ScoreView* view, int command)
{
    switch (command)
    {
    case kMeasureNumbers:
        PostPropertiesPage(kMeasureNumberingPage);
        return;
    case kPageSetup:
        PostPropertiesPage(kPageSetupPage);
        return;
    case kSetStaffSize:
        PostPropertiesPage(kStaffSizePage);
        return;
    case kSetMeasureNumber:
        // These two dialogs work on what is hovered, so without a handle the command does nothing.
        if (view->hoverHandle)
            RunSetMeasureNumberDialog(view, view->window);
        return;
    case kHideMeasureObjects:
        if (view->hoverHandle)
            RunHideMeasureObjectsDialog(view, view->window);
        return;
    case kSetMargins:
        RunPageSetup(view);
        return;
    case kSetPageNumber:
        RunSetPageNumberDialog(view, view->window);
        return;
    default:
        break;
    }
    if (InRanges(kFocusFirstCommands, command))
    {
        ScoreObject* object = HandleObject(view);
        if (object && object->typeId == ObjectType::BeamGroup)
        {
            // For a beam group the hover is grabbed before the command is posted, so that this is
            // done by the time the frame handles it. focusGrabbed is cleared after the call,
            // whatever value it left there.
            ScoreView::GrabHover(view);
            view->focusGrabbed = 0;
        }
        PostToFrame(command, 0);
    }
    else if (InRanges(kPostedCommands, command))
        PostToFrame(command, 0);
    else
        PostToFrame(kEdit, 0);
}

void ShowContextMenu(ScoreView* view, win::HWND window, win::LPARAM packedPoint)
{
    if (!view)
        return;
    // The casts to short keep the sign: a low word of 0xFFFB is -5, not 65531. Client coordinates
    // can be negative, for instance on a monitor to the left.
    win::POINT screen{static_cast<short>(win::LOWORD(packedPoint)),
                      static_cast<short>(win::HIWORD(packedPoint))};
    win::ClientToScreen(window, &screen);
    // Kept because ContextMenuPlacement moves the point it is given.
    const win::POINT clicked = screen;
    const char* name = ContextMenuName(view);
    ContextMenu menu = LoadContextMenu(name);
    if (!menu.menu)
        return;
    AdjustContextMenu(view, menu.menu, name);
    const win::UINT flags = ContextMenuPlacement(&screen);
    const int command = static_cast<int>(
        win::TrackPopupMenu(menu.menu, flags, screen.x, screen.y, 0, view->window, nullptr));
    FreeContextMenu(&menu);
    // With TPM_RETURNCMD, 0 means that the menu was closed without a choice.
    if (command == 0)
    {
        ClearHover(view);
        return;
    }
    // Choosing an item has moved the pointer, so it goes back to the clicked point before the
    // command is dispatched.
    win::SetCursorPos(clicked.x, clicked.y);
    DispatchContextCommand(view, command);
    gToggleNoteRestActive = 0;
    // The handle is tested again here, after the dispatch. A deletion has merely been posted at
    // this point, so a description would name an object that is about to go.
    if (command != kDelete && command != kTieRemoveCommand && view->hoverHandle)
        DescribeSelection(view, view->hoverHandle);
}
