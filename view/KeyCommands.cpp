/*
 * Turns a pressed key into a command id and lists the keys that work on the object under the
 * mouse. One table, expanded at compile time from shorter rows, serves both uses. For a key press,
 * LookupKeyCommand builds a descriptor from the modifier keys, the meant object, the focus and the
 * main tool, and FindKeyBinding returns the first row that fits, so row order decides between
 * overlapping rows. For the hint, BuildKeyCommandsHint filters the same rows by tool and object
 * type and takes each command's wording from the menus.
 */
#include "view/KeyCommands.h"

#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "render/SelectionGrip.h"
#include "shell/DialogRunners.h"
#include "shell/FormatStrings.h"
#include "shell/KeyLetters.h"
#include "shell/Translation.h"
#include "model/UserServices.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/window.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using namespace keys;

namespace
{

// A row as written: its context bits are given only where they differ from
// the rule of ContextByRule.
struct KeyRow
{
    std::uint8_t key;
    std::uint8_t modifiers;
    std::uint16_t command;
    std::uint8_t type = kAnyType;
    std::uint8_t tools = kAnyTool;
    // A context of 0 stands for the rule. It cannot be meant literally: a row without an object
    // bit and a focus bit would fail Matches for every key press.
    std::uint8_t context = 0;
};

constexpr std::uint8_t C = kCtrl;
constexpr std::uint8_t A = kAlt;
constexpr std::uint8_t S = kShift;
// Windows virtual-key codes. The plus and minus of the numeric pad (107, 109) differ from those of
// the main keys (187, 189), so a command on both needs a row for each.
constexpr std::uint8_t kBackspace = 8, kTab = 9, kReturn = 13, kShiftKey = 16, kEscape = 27,
                       kSpace = 32, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kLeft = 37,
                       kUp = 38, kRight = 39, kDown = 40, kIns = 45, kDel = 46, kPadPlus = 107,
                       kPadMinus = 109, kF1 = 112, kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117,
                       kPlus = 187, kComma = 188, kMinus = 189, kPeriod = 190, kSlash = 191,
                       kOpenBracket = 219, kCloseBracket = 221;
// Contexts the rule does not give.
constexpr std::uint8_t kNoObjectNoFocus = kNoObject | kFocusFree;
constexpr std::uint8_t kAnyObjectContext = kObjectContext | kFocusEngaged;

// The context stays 0, so ContextByRule makes these rows need an object, which must then be of
// this type.
constexpr KeyRow T(std::uint8_t key, std::uint8_t modifiers, std::uint16_t command,
                   std::uint8_t type)
{
    return {key, modifiers, command, type};
}

// For plain letters of the Notes tool while no object is meant and the focus is free. With the
// pointer on an object of type 29, E therefore skips 42220 and gives 40353.
constexpr KeyRow N(std::uint8_t key, std::uint16_t command)
{
    return {key, 0, command, kAnyType, kNotesTool, kNoObjectNoFocus};
}

// The table's rows, searched from the first: the order is part of the
// behaviour.
// clang-format off
constexpr KeyRow kKeyRows[] = {
    {kBackspace, S | C, 40036}, {kBackspace, C, 57643},
    T(kTab, 0, 42101, 50), T(kTab, 0, 42101, 18), T(kTab, C, 42200, 29),
    T(kTab, S | C, 42205, 29), T(kTab, S, 42139, 29), T(kTab, 0, 42128, 29),
    {kReturn, S | C, 40034}, {kReturn, C, 42101},
    {kShiftKey, S, 42103},
    {kEscape, 0, 42129},
    {kSpace, S | C, 40035}, T(kSpace, 0, 42131, 29), T(kSpace, 0, 42101, 6),
    T(kSpace, 0, 42107, 18), T(kSpace, 0, 42107, 50),
    {kSpace, 0, 42212, kAnyType, kAnyTool, kNoObjectNoFocus},
    {kPageUp, 0, 42132}, T(kPageUp, C, 42134, 39), {kPageUp, C, 42137},
    {kPageDown, 0, 42133}, T(kPageDown, C, 42135, 39), {kPageDown, C, 42136},
    T(kEnd, 0, 42138, 62),
    {kHome, 0, 42103}, {kHome, 0, 40145}, {kHome, C, 42140},
    T(kLeft, A, 42153, 29), T(kLeft, A, 42153, 45), T(kLeft, C | A, 42155, 29),
    T(kLeft, C | A, 42155, 45), {kLeft, C | A, 42145}, {kLeft, S | C, 40030},
    T(kLeft, C, 42145, 54),
    {kUp, C | A, 42147}, {kUp, S | C, 40032}, T(kUp, C, 42147, 54), {kUp, 0, 42147},
    T(kRight, A, 42154, 29), T(kRight, A, 42154, 45), T(kRight, C | A, 42156, 29),
    T(kRight, C | A, 42156, 45), {kRight, C | A, 42146}, {kRight, S | C, 40031},
    T(kRight, C, 42146, 54),
    {kDown, C | A, 42148}, {kDown, S | C, 40033}, T(kDown, C, 42148, 54), {kDown, 0, 42148},
    {kIns, C, 57634, 54, kAnyTool, kAnyObjectContext}, T(kIns, S | C, 40216, 54),
    {kIns, S, 57637, 54, kAnyTool, kObjectMeant | kFocusEngaged},
    {kIns, S, 57637, kAnyType, kAnyTool, kObjectContext | kFocusFree},
    {kIns, 0, 42157, kAnyType, kNotesTool | kPointerTool, kNoObjectNoFocus}, {kIns, 0, 42105},
    {kDel, S, 57634, kAnyType, kNotesTool | kPointerTool, kAnyObjectContext},
    {kDel, 0, 42158, kAnyType, kNotesTool | kPointerTool, kNoObjectNoFocus},
    {kDel, 0, 57632, 54, kAnyTool, kObjectContext | kFocusEngaged | kFocusFree},
    {kDel, 0, 57632}, T(kDel, C, 42125, 29), T(kDel, C, 42125, 45),
    T('2', 0, 42170, 29), T('2', A, 42163, 29), T('2', C, 42179, 29), T('2', 0, 42170, 54),
    T('2', A, 42163, 54), T('2', C, 42179, 54), {'2', S | C, 42023}, {'2', 0, 42023},
    {'2', C, 40364}, {'2', C | A, 42160},
    T('3', 0, 42171, 29), T('3', A, 42164, 29), T('3', C, 42180, 29), T('3', 0, 42171, 54),
    T('3', A, 42164, 54), T('3', C, 42180, 54), {'3', S | C, 42024}, {'3', 0, 42024},
    {'3', C, 40365}, {'3', C | A, 42161},
    T('4', 0, 42172, 29), T('4', A, 42165, 29), T('4', C, 42181, 29), T('4', 0, 42172, 54),
    T('4', A, 42165, 54), T('4', C, 42181, 54), {'4', S | C, 42025}, {'4', 0, 42025},
    {'4', C, 40366}, {'4', C | A, 42162},
    T('5', 0, 42173, 29), T('5', A, 42166, 29), T('5', C, 42182, 29), T('5', 0, 42173, 54),
    T('5', A, 42166, 54), T('5', C, 42182, 54), {'5', S | C, 42026}, {'5', 0, 42026},
    T('6', 0, 42174, 29), T('6', A, 42167, 29), T('6', C, 42183, 29), T('6', 0, 42174, 54),
    T('6', A, 42167, 54), T('6', C, 42183, 54), {'6', S | C, 42027}, {'6', 0, 42027},
    T('7', 0, 42175, 29), T('7', A, 42168, 29), T('7', C, 42184, 29), T('7', 0, 42175, 54),
    T('7', A, 42168, 54), T('7', C, 42184, 54), {'7', S | C, 42028}, {'7', 0, 42028},
    T('8', 0, 42176, 29), T('8', A, 42169, 29), T('8', C, 42185, 29), T('8', 0, 42176, 54),
    T('8', A, 42169, 54), T('8', C, 42185, 54), {'8', S | C, 42029}, {'8', 0, 42029},
    T('0', C, 42177, 29), T('0', C, 42177, 54),
    T('1', C, 42178, 29), T('1', C, 42178, 54), {'1', S | C, 42022}, {'1', 0, 42022},
    {'1', C, 40363}, {'1', C | A, 42159},
    T('9', C, 42186, 29), T('9', C, 42186, 54),
    T('A', 0, 40351, 8), {'A', C, 57642},
    T('B', 0, 42194, 62), T('B', 0, 42194, 59), T('B', 0, 40222, 18), T('B', 0, 40222, 50),
    T('B', 0, 40222, 54),
    {'C', C, 57634}, T('C', 0, 40160, 29), T('C', 0, 40160, 45), T('C', 0, 40160, 54),
    T('C', 0, 42111, 13),
    T('D', 0, 42110, 5), T('D', 0, 42110, 4), T('D', C, 42268, 62), T('D', C, 42268, 59),
    {'D', C, 42104}, T('D', 0, 42195, 62), T('D', 0, 42195, 59), T('D', 0, 42201, 29),
    T('D', 0, 42201, 45),
    N('E', 42220), T('E', 0, 42196, 62), T('E', 0, 42196, 59), T('E', 0, 40353, 29),
    T('E', C, 42051, 54), T('E', 0, 40353, 54), T('E', C, 42202, 29),
    T('F', 0, 40352, 54), T('F', 0, 40352, 29), T('F', 0, 40352, 7), T('F', 0, 40352, 49),
    T('F', 0, 40352, 8), T('F', 0, 40352, 26), T('F', 0, 40352, 4), T('F', 0, 40352, 5),
    T('F', 0, 40352, 51), {'F', C, 42050},
    T('G', 0, 40226, 44), T('G', 0, 40226, 18), T('G', 0, 40226, 6), T('G', 0, 40226, 54),
    {'G', C, 40116},
    N('H', 42218), {'H', 0, 42102},
    T('I', 0, 40223, 18), T('I', 0, 40223, 50), T('I', 0, 40223, 54), {'I', C, 40114},
    {'J', 0, 40037},
    {'K', C, 40343},
    T('L', 0, 42197, 62), T('L', 0, 42197, 59), T('L', 0, 40163, 29), T('L', 0, 40163, 54),
    {'L', C, 40178},
    T('M', 0, 42113, 13), T('M', 0, 42109, 4),
    T('N', 0, 40158, 29), T('N', 0, 40158, 45), T('N', 0, 40158, 54), N('N', 42216),
    {'N', C, 57600},
    {'O', 0, 42108}, {'O', C, 57601},
    T('P', 0, 42114, 13), T('P', 0, 42114, 25), T('P', 0, 40159, 29), T('P', 0, 40159, 45),
    T('P', 0, 40159, 54), {'P', C, 57607},
    N('Q', 42219), {'Q', C, 40131},
    N('R', 42215), {'R', C, 40131}, T('R', 0, 42198, 62), T('R', 0, 42198, 59),
    N('S', 42221), T('S', 0, 42112, 13), T('S', 0, 42199, 62), T('S', 0, 42199, 59),
    T('S', 0, 40162, 54), T('S', 0, 40162, 29), {'S', C, 57603},
    N('T', 42222), T('T', 0, 42213, 62), T('T', 0, 42213, 59), T('T', 0, 42204, 29),
    T('T', 0, 42267, 18), {'T', C, 40115},
    T('U', 0, 40224, 18), T('U', 0, 40224, 50), T('U', 0, 40224, 54),
    T('V', 0, 42203, 29), T('V', 0, 42203, 45), {'V', C, 57637},
    {'W', C, 40350}, N('W', 42217),
    T('X', 0, 42193, 62), T('X', 0, 42193, 59), {'X', C, 57635}, T('X', 0, 40452, 29),
    T('X', 0, 40452, 54),
    {'Y', C, 57644},
    {'Z', C, 57643}, {'Z', 0, 42130},
    T(kPadPlus, 0, 40220, 18), T(kPadPlus, A, 40022, 29), {kPadPlus, A, 42120},
    {kPadPlus, 0, 42206}, {kPadPlus, 0, 42206, kAnyType, kStaffTools}, {kPadPlus, C, 42210},
    {kPadPlus, C, 42208}, {kPadPlus, 0, 42206, kAnyType, kStaffTools},
    T(kPadMinus, 0, 40221, 18), T(kPadMinus, A, 40023, 29), {kPadMinus, A, 42121},
    {kPadMinus, 0, 42207}, {kPadMinus, 0, 42207, kAnyType, kStaffTools}, {kPadMinus, C, 42211},
    {kPadMinus, C, 42209}, {kPadMinus, 0, 42207, kAnyType, kStaffTools},
    {kF1, A, 57664}, {kF1, 0, 57670},
    {kF3, 0, 42045}, {kF3, S, 57652},
    {kF4, S, 57651},
    {kF5, 0, 40131}, {kF5, S, 57650},
    {kF6, S, 57681}, {kF6, C, 57680},
    T(kPlus, 0, 40220, 18), T(kPlus, A, 40022, 29), {kPlus, A, 42120}, {kPlus, 0, 42206},
    {kPlus, 0, 42206, kAnyType, kStaffTools}, {kPlus, C, 42210}, {kPlus, C, 42208},
    {kPlus, 0, 42206, kAnyType, kStaffTools},
    T(kComma, 0, 42225, 29),
    T(kMinus, 0, 40221, 18), T(kMinus, A, 40023, 29), {kMinus, A, 42121}, {kMinus, 0, 42207},
    {kMinus, 0, 42207, kAnyType, kStaffTools}, {kMinus, C, 42211}, {kMinus, C, 42209},
    {kMinus, 0, 42207, kAnyType, kStaffTools},
    T(kPeriod, 0, 42224, 29), T(kPeriod, 0, 42279, 62), T(kPeriod, 0, 42279, 59),
    T(kSlash, 0, 42214, 29),
    T(kOpenBracket, C, 42127, 29), T(kOpenBracket, C, 42127, 45), T(kOpenBracket, 0, 42127, 29),
    T(kOpenBracket, 0, 42127, 45),
    T(kCloseBracket, C, 42126, 29), T(kCloseBracket, C, 42126, 45),
    T(kCloseBracket, 0, 42126, 29), T(kCloseBracket, 0, 42126, 45),
};
// clang-format on
static_assert(std::size(kKeyRows) == kKeyBindingCount);

// The commands that act on the focused item, and the note commands.
constexpr std::uint16_t kItemCommands[] = {40133, 40134, 42101, 42103, 42104,
                                           42105, 42108, 42125, 57632, 57635};
constexpr std::uint16_t kNoteCommands[] = {
    40158, 40159, 40160, 40161, 40162, 40163, 40348, 40349, 40352, 40353, 40354, 40355, 40356,
    40357, 40370, 40371, 40415, 40426, 40452, 42054, 42055, 42056, 42102, 42103, 42214};
// Both ends of each range belong to it. The arrow rows for 42145 to 42148 written for any type
// thus need an object, while Ctrl+Home with 42140 lies outside and works everywhere.
constexpr std::uint16_t kFirstMoveCommand = 42145, kLastMoveCommand = 42148;
constexpr std::uint16_t kFirstIntervalCommand = 42163, kLastNoteheadCommand = 42186;

constexpr bool Listed(const std::uint16_t* first, const std::uint16_t* last, std::uint16_t c)
{
    for (; first != last; ++first)
        if (*first == c)
            return true;
    return false;
}

constexpr bool ActsOnAnObject(std::uint16_t c)
{
    return Listed(std::begin(kItemCommands), std::end(kItemCommands), c) ||
           Listed(std::begin(kNoteCommands), std::end(kNoteCommands), c) ||
           (c >= kFirstMoveCommand && c <= kLastMoveCommand) ||
           (c >= kFirstIntervalCommand && c <= kLastNoteheadCommand);
}

// The rule for rows whose contexts are not written: a row for one type
// needs an object and the focus engaged (0x0D); a row for any type applies
// everywhere (0x0F), or needs an object (0x0D) when its command acts on the
// focused item or on the selected notes.
constexpr std::uint8_t ContextByRule(const KeyRow& row)
{
    // Both results carry both focus bits and differ only in the object bits. Ctrl+D (42104) is an
    // item command and needs an object; Ctrl+C (57634) is not listed and works everywhere. A row
    // tied to one focus state has to write its own context.
    if (row.type != kAnyType || ActsOnAnObject(row.command))
        return kObjectMeant | kFocusEngaged | kFocusFree;
    return kObjectContext | kFocusContext;
}

// Keeps the order of the rows and folds context and modifiers into one flags byte, so their bits
// must stay apart; Matches separates them again by mask.
constexpr std::array<KeyBinding, kKeyBindingCount> BuildTable()
{
    std::array<KeyBinding, kKeyBindingCount> table{};
    for (int i = 0; i < kKeyBindingCount; ++i)
    {
        const KeyRow& r = kKeyRows[i];
        const std::uint8_t context = r.context ? r.context : ContextByRule(r);
        table[i] = {r.key, static_cast<std::uint8_t>(r.modifiers | context), r.tools, r.type,
                    r.command};
    }
    return table;
}

constexpr std::array<KeyBinding, kKeyBindingCount> kKeyTable = BuildTable();

struct KeyNameEntry
{
    std::uint8_t key;
    const char* name;
};

// clang-format off
constexpr KeyNameEntry kKeyNames[] = {
    {8, "Backspace"}, {9, "Tab"},         {13, "Return"},     {16, "Shift"},
    {27, "Escape"},   {32, "Space"},      {33, "PageUp"},     {34, "PageDown"},
    {35, "End"},      {36, "Home"},       {37, "LeftArrow"},  {38, "UpArrow"},
    {39, "RightArrow"}, {40, "DownArrow"}, {45, "Ins"},       {46, "Del"},
    {107, "(+)"},     {109, "(-)"},       {112, "F1"},        {114, "F3"},
    {115, "F4"},      {116, "F5"},        {117, "F6"},        {188, "(,)"},
    {190, "(.)"},     {191, "(/)"},       {219, "([)"},       {221, "(])"},
};
// clang-format on
static_assert(std::size(kKeyNames) == 28);

// Object type names of the key commands list: {type, string id}.
struct TypeName
{
    // Types missing here, such as 54, get the general header; 59 and 62 share one string.
    std::uint8_t type;
    int stringId;
};
// clang-format off
constexpr TypeName kTypeNames[] = {
    {4, 56},    {5, 57},   {6, 58},   {8, 60},    {9, 61},   {10, 62},  {13, 65},
    {14, 66},   {15, 67},  {18, 70},  {21, 73},   {22, 74},  {24, 76},  {28, 80},
    {29, 1129}, {33, 83},  {38, 84},  {39, 1487}, {45, 472}, {46, 92},  {48, 94},
    {49, 95},   {50, 96},  {51, 786}, {53, 1587}, {56, 299}, {59, 79},  {62, 79},
};
// clang-format on

constexpr int kMenuTextSize = 80;
constexpr int kCommandColumn = 32;

bool KeyIsDown(int key)
{
    // The high bit of GetKeyState tells whether the key is down; the low bit, its toggle state,
    // has to be masked out.
    return (win::GetKeyState(key) & 0x8000) != 0;
}

bool FocusEngaged(const ScoreView* view)
{
    // The dragging field stands for the focus in general: GrabHover sets it as soon as an item is
    // grabbed, before the mouse has moved anything.
    return view->dragging != 0;
}

// The object the keys are meant for: the hovered one, else the focused
// one while the focus is engaged.
ScoreObject* MeantObject(const ScoreView* view)
{
    // The hover counts only while hoverShown is set. GrabHover clears it, so right after a grab
    // the focused object answers instead.
    if (view->hoverShown && view->hoverGrip && view->hoverGrip->object)
        return view->hoverGrip->object;
    if (FocusEngaged(view) && view->focusGrip && view->focusGrip->object)
        return view->focusGrip->object;
    return nullptr;
}

int TranslatedKey(int key)
{
    // The table is written in built-in letters, so a letter pressed under a translation is mapped
    // back first. The unsigned cast keeps a letter above 127 from turning negative; other keys
    // pass unchanged.
    if (key >= 'A' && key <= 'Z')
        return static_cast<unsigned char>(BuiltInKeyLetter(static_cast<char>(key)));
    return key;
}

bool Matches(const KeyBinding& row, const KeyBinding& d)
{
    // Modifiers must be equal, so Ctrl+Shift+C does not find the Ctrl+C row. For object and focus
    // the pressed key sets one bit of each pair, and the row must allow it: a row with 0x0D fits
    // with an object, focused or not, and fails without one.
    return row.key == d.key && (row.flags & kModifierBits) == (d.flags & kModifierBits) &&
           (row.flags & d.flags & kObjectContext) && (row.flags & d.flags & kFocusContext) &&
           (row.tools == kAnyTool || (row.tools & d.tools)) &&
           (row.type == kAnyType || row.type == d.type);
}

// Modifiers and focus are left aside, since the hint shows what could be pressed. Rows for any
// type are listed only if they need an object: Ctrl+D appears, while Ctrl+C, which works
// everywhere, does not.
bool ListedForObject(const KeyBinding& row, std::uint8_t tool, std::uint8_t type)
{
    if (!(row.tools & tool) || !(row.flags & kObjectMeant))
        return false;
    return row.type == type ||
           (row.type == kAnyType && (row.flags & kObjectContext) == kObjectMeant);
}

void LoadHeader(ScoreObject* object, std::string* text)
{
    char name[256] = "";
    for (const TypeName& t : kTypeNames)
        if (t.type == object->typeId)
            User().String(t.stringId, name, sizeof name);
    char header[300];
    static constexpr char kTypeHeader[] = "Key Commands - %s";
    const char* format = User().Translate(kTypeHeader);
    // The translated text is used as a format, so it must hold the same conversions as the
    // built-in one; otherwise snprintf would read its arguments wrongly, and the English text is
    // used.
    if (!FormatConversionsMatch(kTypeHeader, format))
        format = kTypeHeader;
    if (name[0])
        std::snprintf(header, sizeof header, format, name);
    else
        std::snprintf(header, sizeof header, "%s", User().Translate("Key Commands - General"));
    *text = std::string("\f") + header + "\f";
}

void CommandText(win::HMENU popups, win::HMENU child, unsigned command, char* text)
{
    // The popup menus are searched before the child menu. A command in neither shows as its
    // number, 40452 as [40452].
    if (!FindMenuItemText(popups, command, text, kMenuTextSize) &&
        !FindMenuItemText(child, command, text, kMenuTextSize))
        std::snprintf(text, kMenuTextSize, "[%u]", command);
}

void TrimRight(std::string* s)
{
    while (!s->empty() && s->back() == ' ')
        s->pop_back();
}

std::string EraseFirst(std::string s, const char* what)
{
    const std::size_t at = s.find(what);
    if (at != std::string::npos)
        s.erase(at, std::strlen(what));
    return s;
}

// The row of the Shift key itself carries the Shift modifier, because the key counts as down while
// it is pressed. Without this test its hint would read "Shift + Shift".
bool IsShiftName(const char* name)
{
    static constexpr char kShift[] = "shift";
    if (std::strlen(name) != sizeof kShift - 1)
        return false;
    for (int i = 0; name[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kShift[i])
            return false;
    return true;
}

std::string HintLine(const KeyBinding& row, const char* menuText)
{
    // A menu text of "&Duplicate...", a tab and "Ctrl+D" becomes "Duplicate", padded to 32
    // columns, then "Ctrl + (D)". The part after the tab goes because the key is written from the
    // row.
    std::string line = EraseFirst(EraseFirst(menuText, "&"), "...");
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos)
        line.erase(tab);
    TrimRight(&line);
    // Pads a short text and cuts a longer one, so the key always begins at column 32.
    line.resize(kCommandColumn, ' ');
    char name[16];
    KeyName(row.key, name, sizeof name);
    if ((row.flags & kShift) && !IsShiftName(name))
        line += "Shift + ";
    if (row.flags & kCtrl)
        line += "Ctrl + ";
    if (row.flags & kAlt)
        line += "Alt + ";
    line += name;
    TrimRight(&line);
    return line;
}

} // namespace

const KeyBinding* KeyBindings()
{
    // The pointer leads to kKeyBindingCount rows without an end mark; they live as long as the
    // program and must not be freed.
    return kKeyTable.data();
}

const KeyBinding* FindKeyBinding(const KeyBinding& descriptor)
{
    // The first match wins. Home without modifiers gives 42103 when an object is meant; without
    // one that row fails and the next, 40145, is taken. Were the two swapped, Home would never
    // reach 42103.
    for (const KeyBinding& row : kKeyTable)
        if (Matches(row, descriptor))
            return &row;
    return nullptr;
}

std::uint8_t MainToolBit()
{
    switch (CurrentMainTool())
    {
    case kStaffToolsButton:
        return kStaffTools;
    case kNotesButton:
        return kNotesTool;
    case kGraphicsButton:
        return kGraphicsTool;
    case kPointerButton:
        return kPointerTool;
    default:
        return kOtherTool;
    }
}

void KeyName(int key, char* buffer, int bufferSize)
{
    // The names come first because some codes are also printable characters: 107 would show as (k)
    // instead of (+). Codes outside 33 to 126 appear as numbers, such as [187].
    for (const KeyNameEntry& e : kKeyNames)
        if (e.key == key)
        {
            std::snprintf(buffer, bufferSize, "%s", e.name);
            return;
        }
    if (key >= 33 && key <= 126)
        std::snprintf(buffer, bufferSize, "(%c)", key);
    else
        std::snprintf(buffer, bufferSize, "[%d]", key);
}

// With the Lyric tool the keys belong to the syllables: a key typed while
// no lyric editor is open commands nothing, so that text meant for a
// syllable never changes the notes. Keys with Ctrl or Alt, those that move
// about the score, and the keys of a selected syllable keep their commands.
bool TypedForLyrics(const ScoreView* view, int key)
{
    if (!view->toolArmed || view->toolKind != ObjectType::Lyric || KeyIsDown(win::VK_CONTROL) ||
        KeyIsDown(win::VK_MENU))
        return false;
    switch (key)
    {
    case win::VK_ESCAPE:
    case win::VK_PRIOR:
    case win::VK_NEXT:
    case win::VK_END:
    case win::VK_HOME:
    case win::VK_LEFT:
    case win::VK_UP:
    case win::VK_RIGHT:
    case win::VK_DOWN:
        return false;
    default:
        // A plain S or a digit is held back for the syllable, while F5 still reaches the table.
        // One range test is enough because the codes of F1 to F12 follow one another.
        return !(key >= win::VK_F1 && key <= win::VK_F12);
    }
}

int ScoreView::LookupKeyCommand(ScoreView* view, win::LPARAM lParam, int key, KeyBinding* out)
{
    if (!view)
        return 0;
    ScoreObject* object = MeantObject(view);
    // A selected syllable still takes its own keys (Delete, Reset).
    if (TypedForLyrics(view, key) && !(object && object->typeId == ObjectType::Lyric))
        return 0;
    KeyBinding d{};
    if (KeyIsDown(win::VK_CONTROL))
        d.flags |= kCtrl;
    if (KeyIsDown(win::VK_MENU))
        d.flags |= kAlt;
    if (KeyIsDown(win::VK_SHIFT))
        d.flags |= kShift;
    // Matches needs an object bit and a focus bit here, so each pair sets exactly one of its two.
    d.flags |= object ? kObjectMeant : kNoObject;
    d.flags |= FocusEngaged(view) ? kFocusEngaged : kFocusFree;
    d.type = object ? static_cast<std::uint8_t>(object->typeId) : kAnyType;
    d.tools = MainToolBit();
    // Bit 30 of a key-down message's lParam is set when the key was already down.
    constexpr win::LPARAM kAutoRepeat = 1 << 30;
    key = TranslatedKey(key);
    // Holding Shift would otherwise repeat its command again and again, and with the Notes tool
    // Shift alone gives none at all. Key 0 is not looked up.
    if (key == win::VK_SHIFT && ((lParam & kAutoRepeat) || d.tools == kNotesTool))
        key = 0;
    // Checked before the narrowing, which would turn 321 into 65, the letter A.
    d.key = static_cast<std::uint8_t>(key >= 0 && key <= 0xFF ? key : 0);
    const KeyBinding* row = d.key ? FindKeyBinding(d) : nullptr;
    if (!row)
        return 0;
    if (out)
        *out = *row;
    return 1;
}

int FindMenuItemText(win::HMENU menu, unsigned command, char* buffer, int size)
{
    // A null menu counts as empty, and a count of -1 from a failed call ends the loop at once.
    const int count = menu ? win::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i)
    {
        // Submenus are searched where they stand, depth first, and the first item with the id
        // wins. An entry that opens a submenu has no command id of its own, so it is not compared.
        if (win::HMENU sub = win::GetSubMenu(menu, i))
        {
            if (FindMenuItemText(sub, command, buffer, size))
                return 1;
            continue;
        }
        if (win::GetMenuItemID(menu, i) == command)
        {
            win::GetMenuString(menu, static_cast<win::UINT>(i), buffer, size, win::MF_BYPOSITION);
            return 1;
        }
    }
    return 0;
}

void BuildKeyCommandsHint(ScoreView* view, char* buffer, int size)
{
    // Emptied first, so that the returns below leave a valid empty string; ShowKeyCommandsHint
    // takes it as nothing to show.
    if (size > 0)
        buffer[0] = 0;
    ScoreObject* object = view ? MeantObject(view) : nullptr;
    if (!object || size <= 0)
        return;
    std::string text;
    LoadHeader(object, &text);
    const std::uint8_t tool = MainToolBit();
    const std::uint8_t type = static_cast<std::uint8_t>(object->typeId);
    // Loaded on each call and owned by this function: the loop leaves only by break, so both are
    // destroyed at the end. An early return added in between would leak them.
    win::HMENU popups = LoadTranslatedMenu(gResourceModule, "POPUPMENUS");
    win::HMENU child = LoadTranslatedMenu(gResourceModule, "CHILDMENU");
    int lines = 0;
    for (const KeyBinding& row : kKeyTable)
    {
        if (!ListedForObject(row, tool, type))
            continue;
        char menuText[kMenuTextSize] = "";
        CommandText(popups, child, row.command, menuText);
        const std::string line = (lines ? "\n" : "") + HintLine(row, menuText);
        // A line is added whole or not at all, and the first that does not fit ends the list, even
        // if a later one were shorter.
        if (text.size() + line.size() > static_cast<std::size_t>(kHintSize))
            break;
        text += line;
        if (++lines == kHintLines)
            break;
    }
    if (popups)
        win::DestroyMenu(popups);
    if (child)
        win::DestroyMenu(child);
    // The "%s" keeps percent signs in a menu text from being read as conversions; with a smaller
    // buffer the text is cut, yet still terminated.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
}

void ShowKeyCommandsHint(ScoreView* view)
{
    char text[kHintSize + 1];
    BuildKeyCommandsHint(view, text, sizeof text);
    // The view may be null up to here: the text is then empty, so the view is not used below.
    if (!text[0])
        return;
    User().Hint(text);
    // The hover's status texts are cleared together with hoverShown, so after the hint MeantObject
    // falls back to the focused object, if there is one.
    if (view->hoverShown)
    {
        User().StatusText(0, "");
        User().StatusText(1, "");
        User().StatusText(2, " ");
        view->hoverShown = 0;
    }
}
