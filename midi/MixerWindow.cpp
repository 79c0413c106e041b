/*
 * Runs the floating mixer windows of a score view: a fader, mute and solo button per staff, a
 * tempo and a master fader, transport buttons and a Setup dialog. The records form a linked list
 * that starts in the view, and the window procedure finds its record by walking that list. A fader
 * move runs through HandleFaderScroll into the document and gPlayer, or out as MIDI controller
 * messages. Refresh and the tempo notifications bring values back to the faders. A record outlives
 * its window, which is rebuilt when the staff count has changed.
 */
#include "midi/MixerWindow.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/PlaySettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "resources/resource.h"
#include "shell/DialogUtilities.h"
#include "shell/DialogRunners.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The marks must stay in ascending order: SnapToMetronomeMark stops at the first mark whose
// successor is farther away.
const int MetronomeMarks[kMetronomeMarkCount] = {40,  42,  44,  46,  48,  50,  52,  54,  56,  58,
                                                 60,  63,  66,  69,  72,  76,  80,  84,  88,  92,
                                                 96,  100, 104, 108, 112, 116, 120, 126, 132, 138,
                                                 144, 152, 160, 168, 176, 184, 192, 200, 208};

namespace
{
constexpr int kUnusedFaderString = 46;
constexpr int kTempoString = 47;
constexpr int kMasterFaderString = 48;
constexpr int kStaffString = 300;
constexpr int kMixerString = 342;
constexpr int kCreateFailedString = 436;
constexpr int kKeyVelocityString = 1064;
constexpr int kMasterString = 1106;
constexpr int kFirstControllerString = 1115;
constexpr int kOtherControllerString = 1121;
constexpr int kBpmString = 1393;

// Layout of the window, in pixels.
constexpr int kLeftMargin = 66;
constexpr int kMinWindowWidth = 358;
constexpr int kWindowHeight = 194;
constexpr int kBottomGap = 40;
constexpr int kFaderTop = 64;
constexpr int kFaderHeight = 80;
// What the window height holds besides the faders. Relayout subtracts it from the outer height, so
// the initial 194 gives 80, the height the faders are created with.
constexpr int kFaderRows = 64 + 50;
constexpr int kLeastFaderHeight = 16;
constexpr int kMuteRow = 50;
constexpr int kSoloRow = 148;
constexpr int kLabelRow = 35;
constexpr int kButtonSize = 12;
constexpr int kLabelSize = 13;
constexpr int kSideFaderWidth = 24;
constexpr int kTempoFaderX = 0;
constexpr int kMasterFaderX = 28;
constexpr int kRelaidTempoX = 4;
constexpr int kRelaidMasterX = 32;
constexpr int kWidestFader = 38;
constexpr int kWidestPitch = 42;
constexpr int kNarrowestFader = 12;
constexpr int kNarrowestPitch = 14;
constexpr int kTickedPitch = 24;
constexpr int kTickSpacing = 16;
constexpr int kNamePitch = 28;
constexpr int kTrackbarRange = 128;
// A vertical trackbar counts from the top down, so the lowest value sits at 127 and the highest at
// 0. FaderPosition and PositionValue both turn the scale over.
constexpr int kBottomPosition = 127;
constexpr int kFaderPage = 8;
constexpr int kThumbLength = 17;

constexpr int kDefaultRangeMax = 127;
constexpr int kDefaultRangeMin = 0;
constexpr int kDefaultTempoMax = 160;
constexpr int kDefaultTempoMin = 40;
constexpr int kControllerLimit = 127;
constexpr int kFaderLimit = 127;
constexpr int kDefaultController = 7;
// Indexes into the document's settings.bytes218: this byte holds the master velocity offset as a
// signed value, the next one the value passed to ControllerStepOf.
constexpr int kVelocityByte = 1;
constexpr int kRampStepByte = 2;

// Controllers with names, in the order of their strings.
constexpr int kNamedControllers[] = {1, 7, 10, 11, 91, 93};

// While either flag is set the faders change velocity offsets instead of sending controllers,
// SendStaffController returns at once, and Setup keeps the controller field disabled.
bool PlayerFlagsSet()
{
    return gPlayer.zuviZura != 0 || gPlayer.fixedVelocity != 0;
}

ScoreDocument* DocumentOf(const MixerWindow* record)
{
    return record && record->view ? record->view->document : nullptr;
}

// The clamp keeps staff numbers taken from this count within the strips a mixer can have; a
// missing record, view or document counts as no staves.
int DocumentStaffCount(const MixerWindow* record)
{
    const ScoreDocument* document = DocumentOf(record);
    return document ? std::clamp(document->staffCount, 0, kMaxMixerStrips) : 0;
}

// Comparing first spares the control a redraw when nothing changed. That matters because WM_PAINT
// and each mouse move over the window come through here.
void SetTextIfChanged(win::HWND window, const char* text)
{
    if (!window)
        return;
    char now[256] = {};
    win::GetWindowText(window, now, sizeof now);
    if (std::strcmp(now, text) != 0)
        win::SetWindowText(window, text);
}

void ShowNumber(win::HWND window, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetTextIfChanged(window, text);
}

// Falls back in steps: the text for an unused fader when the strip has no staff, then the staff's
// own name, then the word for staff with its number, such as "#3" after the word. Strips without a
// staff occur because the window keeps a minimum number of strips.
void StaffName(const MixerWindow* record, int staff, char* out, int size)
{
    ScoreDocument* document = DocumentOf(record);
    Staff* s = document && staff >= 1 && staff <= DocumentStaffCount(record) ? document->StaffAt(staff) : nullptr;
    if (!s)
    {
        User().String(kUnusedFaderString, out, static_cast<std::size_t>(size));
        return;
    }
    if (s->nameLabel.text && s->nameLabel.text[0])
    {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", s->DisplayName());
        return;
    }
    char word[64];
    User().String(kStaffString, word, sizeof word);
    std::snprintf(out, static_cast<std::size_t>(size), "%s #%d", word, staff);
}

void ShowName(const MixerWindow* record, int id)
{
    char name[300] = {};
    if (id == kMasterFader)
        User().String(kMasterFaderString, name, sizeof name);
    else if (id == kTempoFader)
        User().String(kTempoString, name, sizeof name);
    else
        StaffName(record, id, name, sizeof name);
    SetTextIfChanged(record->nameDisplay, name);
}

// Hands out the limits in ascending order even if the record holds them reversed, because callers
// pass them to std::clamp, which requires low not to exceed high.
void RangeOf(const MixerWindow* record, int id, int* min, int* max)
{
    if (id == kTempoFader)
    {
        *min = record->tempoMin;
        *max = record->tempoMax;
    }
    else
    {
        *min = record->faderMin;
        *max = record->faderMax;
    }
    if (*max < *min)
        std::swap(*min, *max);
}

// Places the thumb from the stored value, so the value must be written to the record first. Faders
// that were not created are skipped, and an id outside the table is ignored.
void MoveFader(MixerWindow* record, int id)
{
    if (id < 0 || id >= kMixerFaders || !record->faders[id])
        return;
    int min = 0, max = 0;
    RangeOf(record, id, &min, &max);
    win::SendMessage(record->faders[id], win::TBM_SETPOS, 1,
                     MixerWindow::FaderPosition(record->values[id], min, max));
}

void RepaintControl(win::HWND control)
{
    if (control)
        win::InvalidateRect(control, nullptr, 0);
}

void RepaintStrip(MixerWindow* record, int staff)
{
    if (!record || staff < 1 || staff >= kMixerStrips)
        return;
    RepaintControl(record->soloButtons[staff]);
    RepaintControl(record->muteButtons[staff]);
}

// Note-offs for the keys the staff's voices hold sounding.
void SilenceStaff(ScoreDocument* document, int staff)
{
    Staff* s = document->StaffAt(staff);
    if (!s)
        return;
    for (int v = 0; v < kVoicesPerStaff; ++v)
    {
        // A last key of 0 stands for a voice that holds nothing, so key 0 itself is not silenced
        // here.
        const int key = gPlayer.lastKey[staff][v];
        if (key == 0)
            continue;
        // The mask keeps the voice's timbre number within 0 to 3. The timbre then supplies the
        // port and channel on which the note-off has to go out.
        const std::uint8_t* record = s->timbres[s->voiceTimbres[v] & 3];
        const int port = record[Staff::kTimbrePort];
        const int channel = record[Staff::kTimbreChannel] & 0x0F;
        if (port >= kPlayerPorts)
            continue;
        // Nothing is sent for a key whose count is already 0. Otherwise one note-off goes out and
        // the count drops straight to 0, whatever it was.
        SharedValue<std::uint8_t>& count = gPlayer.noteCounts[port][channel][key & 0x7F];
        if (count == 0)
            continue;
        const int device = gPlayer.PortDevice(port);
        if (!gPlayer.DeviceOpen(device))
            continue;
        // Status in the low byte, key in the next, release velocity 0 above: key 60 on channel
        // index 2 gives 0x3C82.
        gPlayer.SendMidiShort(device, static_cast<win::DWORD>((0x80 | channel) | ((key & 0x7F) << 8)));
        count = 0;
        gPlayer.lastKey[staff][v] = 0;
    }
}

bool ValidStaff(const MixerWindow* record, int staff)
{
    return DocumentOf(record) && staff >= 1 && staff <= DocumentStaffCount(record);
}

// The view pointer sits in the window's extra bytes from WM_NCCREATE on. Until CreateWindowEx has
// returned and the handle is in the record, the search finds nothing, so messages sent during
// creation go to the default procedure.
MixerWindow* RecordOfWindow(win::HWND hwnd)
{
    auto* view = reinterpret_cast<ScoreView*>(win::GetWindowLongPtr(hwnd, 0));
    if (!view || view->self != view)
        return nullptr;
    for (MixerWindow* r = FirstMixer(view); r; r = r->next)
        if (r->window == hwnd)
            return r;
    return nullptr;
}

// Clears the handles but leaves kind, ranges and fader values alone, so that a rebuilt window
// takes up the same settings.
void ForgetControls(MixerWindow* record)
{
    record->window = nullptr;
    record->playButton = record->stopButton = record->setupButton = nullptr;
    record->valueDisplay = record->valueFrame = record->nameDisplay = nullptr;
    record->bpmLabel = record->masterLabel = nullptr;
    std::fill(std::begin(record->stripLabels), std::end(record->stripLabels), nullptr);
    std::fill(std::begin(record->faders), std::end(record->faders), nullptr);
    std::fill(std::begin(record->soloButtons), std::end(record->soloButtons), nullptr);
    std::fill(std::begin(record->muteButtons), std::end(record->muteButtons), nullptr);
}

// DestroyWindow takes the child controls with it and delivers WM_NCDESTROY before it returns,
// which already clears the handles. The call afterwards covers a handle whose window no longer
// exists. Calling this on a record without a window does no harm, and CreateControls relies on
// that.
void DestroyRecordWindow(MixerWindow* record)
{
    if (record->window && win::IsWindow(record->window))
        win::DestroyWindow(record->window);
    ForgetControls(record);
}

void ShowCreateFailure()
{
    char text[128] = {};
    User().String(kCreateFailedString, text, sizeof text);
    User().Hint(text);
}

// Made and shown; false (with the hint) when the window cannot be made.
bool ShowRecord(MixerWindow* record)
{
    // Controls are built on first showing or after the window was destroyed; a window that is
    // merely hidden is shown again as it is. It appears without activation, so the keyboard focus
    // stays where it was.
    if (!record->window && !MixerWindow::CreateControls(record))
    {
        ShowCreateFailure();
        return false;
    }
    record->shown = 1;
    win::ShowWindow(record->window, win::SW_SHOWNOACTIVATE);
    win::UpdateWindow(record->window);
    return true;
}

win::HWND Child(MixerWindow* record, const char* cls, const char* text, win::DWORD style, int x, int y, int w,
                int h, int id)
{
    const win::HWND control = win::CreateWindowEx(0, cls, text, win::WS_CHILD | win::WS_VISIBLE | style, x, y, w, h,
                                                  record->window,
                                                  reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(id)),
                                                  nullptr, nullptr);
    if (control)
        win::SendMessage(control, win::WM_SETFONT,
                         reinterpret_cast<win::WPARAM>(win::GetStockObject(win::DEFAULT_GUI_FONT)), 0);
    return control;
}

win::HWND Fader(MixerWindow* record, int id, int x, int width)
{
    win::DWORD style = win::TBS_VERT | win::TBS_BOTH | win::TBS_FIXEDLENGTH;
    // Tick marks need room: below a strip pitch of 24 the fader has none. The tick frequency set
    // further down takes effect only with the automatic ticks chosen here.
    style |= record->stripPitch >= kTickedPitch ? win::TBS_AUTOTICKS : win::TBS_NOTICKS;
    const win::HWND fader = Child(record, win::TRACKBAR_CLASS, "", style, x, kFaderTop, width, kFaderHeight, id);
    if (!fader)
        return nullptr;
    win::SendMessage(fader, win::TBM_SETRANGE, 0, win::MAKELPARAM(0, kTrackbarRange));
    win::SendMessage(fader, win::TBM_SETPOS, 1, kTrackbarRange / 2);
    win::SendMessage(fader, win::TBM_SETPAGESIZE, 0, kFaderPage);
    if (record->stripPitch >= kTickedPitch)
        win::SendMessage(fader, win::TBM_SETTICFREQ, kTickSpacing, 0);
    // The thumb shrinks with narrow strips: at a pitch of 14 it is 12 long, at 19 and above the
    // full 17. TBS_FIXEDLENGTH is what lets this message set the length.
    win::SendMessage(fader, win::TBM_SETTHUMBLENGTH, std::min(record->stripPitch - 2, kThumbLength), 0);
    return fader;
}

// Left edge of a strip's fader, with the fader width centred in the pitch. With pitch 42 and width
// 38, strip 1 starts at 66 + 2 = 68 and strip 2 at 110.
int StripX(const MixerWindow* record, int strip)
{
    return kLeftMargin + (record->stripPitch - record->faderWidth) / 2 + (strip - 1) * record->stripPitch;
}

// Maps a point between the mute row and the solo row to its strip, 0 when it hits none. With pitch
// 42, x = 150 gives (150 - 66) / 42 + 1 = 3. Strips narrower than 28 pixels give 0, so
// WM_MOUSEMOVE then blanks the name display.
int StripOfPoint(const MixerWindow* record, int x, int y)
{
    const int soloRow = kFaderTop + record->faderHeight + 4;
    if (x < kLeftMargin || y < kMuteRow || y > soloRow + 16 || record->stripPitch < kNamePitch)
        return 0;
    const int strip = (x - kLeftMargin) / record->stripPitch + 1;
    return strip <= record->stripCount ? strip : 0;
}

// ---- drawing the owner-drawn buttons ----

// The strip whose solo (or mute) button the control is; 0 for none. Ids
// alone cannot tell: beyond 99 strips they run into each other and into
// the transport buttons.
int StripOfButton(const MixerWindow* record, win::HWND control, bool* solo)
{
    // Commands sent by the program carry no control handle. Without this test a null handle would
    // match the first strip whose buttons were never created.
    if (!control)
        return 0;
    for (int i = 1; i < kMixerStrips; ++i)
    {
        if (record->soloButtons[i] == control || record->muteButtons[i] == control)
        {
            *solo = record->soloButtons[i] == control;
            return i;
        }
    }
    return 0;
}


// The bitmap is a row of equally wide cells, and the callers pass the button's own width as the
// cell width. The artwork must therefore match the button: cell 3 of a 56 pixel button is read
// from x = 168. Only the height is scaled. Without a bitmap the button becomes a grey area.
void DrawCell(const win::DRAWITEMSTRUCT* item, int bitmapId, int cell, int cellWidth)
{
    const win::HBITMAP bitmap = win::LoadBitmap(gInstance, win::MAKEINTRESOURCEA(bitmapId));
    const win::RECT& r = item->rcItem;
    if (!bitmap)
    {
        win::FillRect(item->hDC, &r, static_cast<win::HBRUSH>(win::GetStockObject(win::GRAY_BRUSH)));
        return;
    }
    win::BITMAP info{};
    win::GetObject(bitmap, sizeof info, &info);
    const win::HDC memory = win::CreateCompatibleDC(item->hDC);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::StretchBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, cell * cellWidth, 0,
                    cellWidth, info.bmHeight, win::SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    win::DeleteObject(bitmap);
}

// Two cells per state, released then pressed: 0 and 1 when stopped, 2 and 3 when playing, 4 and 5
// when paused. Paused is tested first, so it wins over the playing and running flags.
int PlayCell(bool pressed)
{
    int state = 0;
    if (gPlayer.paused)
        state = 2;
    else if (gPlayer.playing || gPlayer.running)
        state = 1;
    return state * 2 + (pressed ? 1 : 0);
}

void DrawButton(MixerWindow* record, const win::DRAWITEMSTRUCT* item)
{
    const win::HWND control = item->hwndItem;
    const bool pressed = (item->itemState & win::ODS_SELECTED) != 0;
    const int width = item->rcItem.right - item->rcItem.left;
    if (control == record->playButton)
        return DrawCell(item, IDB_MIXER_PLAY, PlayCell(pressed), width);
    if (control == record->stopButton)
        return DrawCell(item, IDB_MIXER_STOP, pressed ? 1 : 0, width);
    if (control == record->setupButton)
        return DrawCell(item, IDB_MIXER_SETUP_BUTTON, pressed ? 1 : 0, width);
    bool solo = false;
    const int staff = StripOfButton(record, control, &solo);
    if (!staff)
        return;
    const ScoreDocument* document = DocumentOf(record);
    // The document's mute and solo tables start at 0 for staff 1, while the player's start at 1. A
    // pressed button shows cell 2 whether it is on or off.
    const bool on = (solo ? document->staffSolo : document->staffMute)[staff - 1] != 0;
    DrawCell(item, solo ? IDB_MIXER_SOLO : IDB_MIXER_MUTE, pressed ? 2 : (on ? 1 : 0), width);
}

// ---- the Setup dialog ----

MixerWindow* gSetupMixer = nullptr;

bool KeyVelocityChecked(win::HWND dialog)
{
    return win::IsDlgButtonChecked(dialog, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY) == win::BST_CHECKED;
}

void ShowControllerName(win::HWND dialog)
{
    char name[64] = {};
    if (!KeyVelocityChecked(dialog))
        ControllerName(std::clamp(DlgItemNumber(dialog, IDC_MIXER_SETUP_CONTROLLER), 0, kControllerLimit), name,
                       sizeof name);
    win::SetDlgItemText(dialog, IDC_MIXER_SETUP_TEXT3524, name);
}

// The kind is added to the id of the first radio button, so the values of the kinds must follow
// the order of the buttons. For key velocity the controller field shows 0 and is disabled; it is
// also disabled while the player flags are set.
void SelectKind(win::HWND dialog, int kind, int controller)
{
    win::CheckRadioButton(dialog, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY, IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER,
                          IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY + kind);
    const bool editable = kind == kControllerMixer && !PlayerFlagsSet();
    SetDlgItemNumber(dialog, IDC_MIXER_SETUP_CONTROLLER, kind == kControllerMixer ? controller : 0);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_MIXER_SETUP_CONTROLLER), editable);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_MIXER_SETUP_CONTROLLER_SPIN), editable);
    ShowControllerName(dialog);
}

// The limits of a field as its spin steps it.
void FieldLimits(win::HWND dialog, int field, int* low, int* high)
{
    switch (field)
    {
    case IDC_MIXER_SETUP_CONTROLLER:
        *low = 0;
        *high = kControllerLimit;
        return;
    case IDC_MIXER_SETUP_FADER_RANGE_FROM:
        *low = KeyVelocityChecked(dialog) ? -kFaderLimit : 0;
        *high = std::max(*low, DlgItemNumber(dialog, IDC_MIXER_SETUP_TO));
        return;
    case IDC_MIXER_SETUP_TO:
        *low = std::clamp(DlgItemNumber(dialog, IDC_MIXER_SETUP_FADER_RANGE_FROM), -kFaderLimit, kFaderLimit);
        *high = kFaderLimit;
        return;
    case IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM:
        *low = kLeastSettingTempo;
        *high = std::max(kLeastSettingTempo, DlgItemNumber(dialog, IDC_MIXER_SETUP_TO_1211));
        return;
    default:
        *low = std::clamp(DlgItemNumber(dialog, IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM), kLeastSettingTempo, kMostSettingTempo);
        *high = kMostSettingTempo;
        return;
    }
}

// Just the sign of the delta counts, so a spin held down still moves by one each time. The field's
// number is brought into the limits after the step, which also pulls in a number typed outside
// them.
void StepField(win::HWND dialog, int field, int delta)
{
    int low = 0, high = 0;
    FieldLimits(dialog, field, &low, &high);
    const int value = DlgItemNumber(dialog, field) + (delta > 0 ? 1 : -1);
    SetDlgItemNumber(dialog, field, std::clamp(value, low, std::max(low, high)));
    if (field == IDC_MIXER_SETUP_CONTROLLER)
        ShowControllerName(dialog);
}

void InitSetup(win::HWND dialog, MixerWindow* record)
{
    // With a player flag set the record is turned to controller 7 before the fields are filled,
    // and SelectKind at the end then shows that choice with its field disabled.
    if (PlayerFlagsSet())
    {
        record->kind = kControllerMixer;
        record->controller = kDefaultController;
    }
    // This range belongs to the spin controls alone. The limits that hold for the fields come from
    // FieldLimits on each step and from StoreRange on OK.
    for (int spin : {IDC_MIXER_SETUP_CONTROLLER_SPIN, IDC_MIXER_SETUP_FADER_RANGE_FROM_SPIN, IDC_MIXER_SETUP_TO_SPIN,
                     IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM_SPIN, IDC_MIXER_SETUP_TO_1211_SPIN})
        win::SendDlgItemMessage(dialog, spin, win::UDM_SETRANGE32, static_cast<win::WPARAM>(-kMostSettingTempo), kMostSettingTempo);
    SetDlgItemNumber(dialog, IDC_MIXER_SETUP_FADER_RANGE_FROM, record->faderMin);
    SetDlgItemNumber(dialog, IDC_MIXER_SETUP_TO, record->faderMax);
    SetDlgItemNumber(dialog, IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM, record->tempoMin);
    SetDlgItemNumber(dialog, IDC_MIXER_SETUP_TO_1211, record->tempoMax);
    SelectKind(dialog, static_cast<int>(record->kind), static_cast<int>(record->controller));
}

// Limits as ordered pair within [low, high]; equal limits give the default.
void StoreRange(int from, int to, int low, int high, int defaultMin, int defaultMax, std::int32_t* min,
                std::int32_t* max)
{
    // Clamping comes before the test for equal limits, so a tempo range typed as 900 to 1000
    // becomes 880 to 880 and then the default 40 to 160. A reversed pair such as 100 to 20 is
    // stored as 20 to 100.
    from = std::clamp(from, low, high);
    to = std::clamp(to, low, high);
    if (from > to)
        std::swap(from, to);
    if (from == to)
    {
        from = defaultMin;
        to = defaultMax;
    }
    *min = from;
    *max = to;
}

// Reads the dialog into the record and sets the player's two flags from it. Key velocity clears
// both flags; a controller mixer takes them from the document again. The flags are written before
// the title, because UpdateTitle asks PlayerFlagsSet which form to use. The faders are placed
// last, since a new range moves the thumb of an unchanged value.
void StoreSetup(win::HWND dialog, MixerWindow* record)
{
    const bool keyVelocity = KeyVelocityChecked(dialog);
    record->kind = keyVelocity ? kKeyVelocityMixer : kControllerMixer;
    record->controller =
        static_cast<std::uint32_t>(std::clamp(DlgItemNumber(dialog, IDC_MIXER_SETUP_CONTROLLER), 0, kControllerLimit));
    StoreRange(DlgItemNumber(dialog, IDC_MIXER_SETUP_FADER_RANGE_FROM), DlgItemNumber(dialog, IDC_MIXER_SETUP_TO),
               keyVelocity ? -kFaderLimit : 0, kFaderLimit, kDefaultRangeMin, kDefaultRangeMax, &record->faderMin,
               &record->faderMax);
    StoreRange(DlgItemNumber(dialog, IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM),
               DlgItemNumber(dialog, IDC_MIXER_SETUP_TO_1211), kLeastSettingTempo, kMostSettingTempo, kDefaultTempoMin,
               kDefaultTempoMax, &record->tempoMin, &record->tempoMax);
    const ScoreDocument* document = DocumentOf(record);
    if (keyVelocity)
    {
        gPlayer.zuviZura = 0;
        gPlayer.fixedVelocity = 0;
    }
    else
    {
        gPlayer.zuviZura = PlayFlagSet(document, PlayFlag::kZuviZura) ? 1 : 0;
        gPlayer.fixedVelocity = PlayFlag2Set(document, PlayFlag2::kFixedVelocity) ? 1 : 0;
    }
    // The record keeps the flags that resulted from this choice, next to a mark that a choice was
    // made.
    record->ownChoice = 1;
    record->choiceZuviZura = gPlayer.zuviZura;
    record->choiceFixedVelocity = gPlayer.fixedVelocity;
    MixerWindow::UpdateTitle(record);
    MixerWindow::PlaceFaders(record);
}

// Setup does not open while the player is playing. The dialog procedure has no record of its own
// and takes it from gSetupMixer, which is therefore set just for the time the dialog runs.
void RunSetup(MixerWindow* record)
{
    if (gPlayer.playing)
        return;
    gSetupMixer = record;
    RunModalDialog(record->view, record->window, IDD_MIXER_SETUP, MixerSetupDlgProc);
    gSetupMixer = nullptr;
}

// The name is shown even for a strip without a staff, where it is the text for an unused fader;
// the toggle and the return to the score view follow only for a real staff.
void OnStripButton(MixerWindow* record, int staff, bool solo)
{
    char name[300] = {};
    StaffName(record, staff, name, sizeof name);
    SetTextIfChanged(record->nameDisplay, name);
    if (!ValidStaff(record, staff))
        return;
    if (solo)
        MixerWindow::ToggleSolo(record, staff);
    else
        MixerWindow::ToggleMute(record, staff);
    ScoreView::BringToFront(record->view);
}

void OnCommand(MixerWindow* record, int id, int code, win::HWND control)
{
    // Strip buttons are recognised by handle before the id is looked at, because with many strips
    // their ids overlap those of the transport buttons. Code 0 is a click; other notifications of
    // a strip button end here without effect.
    bool solo = false;
    if (const int strip = StripOfButton(record, control, &solo))
    {
        if (code == 0)
            OnStripButton(record, strip, solo);
        return;
    }
    switch (id)
    {
    case kMixerStopButton:
        gPlayer.StopPlayback(record->view);
        return;
    case kMixerPlayButton:
        // One button serves for both: any of the three flags means a session exists, and the press
        // goes to PausePlayback instead of starting a new one.
        if (gPlayer.playing || gPlayer.running || gPlayer.paused)
            gPlayer.PausePlayback(record->view);
        else
            gPlayer.StartPlayback(record->view);
        return;
    case kMixerSetupButton:
        RunSetup(record);
        return;
    // NotifyViewMixers and NotifyStopped send these as WM_COMMAND so that the buttons follow the
    // session. The play button draws its state from gPlayer, so a repaint is enough.
    case kMixerSessionStarted:
    case kMixerSessionPaused:
        RepaintControl(record->playButton);
        return;
    case kMixerSessionStopped:
        RepaintControl(record->playButton);
        RepaintControl(record->stopButton);
        return;
    default:
        return;
    }
}

} // namespace

// A document with either play flag set starts its mixer as a controller mixer on controller 7, the
// MIDI channel volume.
MixerWindow::MixerWindow(ScoreView* owner) : view(owner)
{
    const ScoreDocument* document = owner ? owner->document : nullptr;
    if (PlayFlagSet(document, PlayFlag::kZuviZura) || PlayFlag2Set(document, PlayFlag2::kFixedVelocity))
    {
        kind = kControllerMixer;
        controller = kDefaultController;
    }
}

MixerWindow* FirstMixer(const ScoreView* view)
{
    return view ? static_cast<MixerWindow*>(view->mixerList) : nullptr;
}

// Counts from 1 along the view's list and gives 0 for a record that is not linked in. The title
// number and the cascade offset both depend on it.
int MixerPosition(const MixerWindow* record)
{
    int n = 1;
    for (const MixerWindow* r = record ? FirstMixer(record->view) : nullptr; r; r = r->next, ++n)
        if (r == record)
            return n;
    return 0;
}

// A named controller takes the string at its index, so 10, third in the table, reads string 1117.
// For the others the loaded text itself serves as the format and has to take exactly one int;
// "#%d" stands in when it is empty.
void ControllerName(int controller, char* out, int size)
{
    for (int i = 0; i < static_cast<int>(std::size(kNamedControllers)); ++i)
        if (kNamedControllers[i] == controller)
        {
            User().String(kFirstControllerString + i, out, static_cast<std::size_t>(size));
            return;
        }
    char format[64] = {};
    User().String(kOtherControllerString, format, sizeof format);
    std::snprintf(out, static_cast<std::size_t>(size), format[0] ? format : "#%d", controller);
}

// ---- layout and controls ----

win::RECT MixerWindow::ComputeLayout(MixerWindow* record)
{
    const int border = win::GetSystemMetrics(win::SM_CXBORDER);
    const int caption = win::GetSystemMetrics(win::SM_CYCAPTION);
    const int usable = win::GetSystemMetrics(win::SM_CXSCREEN) - 2 * (border + caption);
    // The staff count is remembered as the one the controls are built for. ShowAll and
    // ShowMixersIfOpen compare it with the document's count and rebuild the window when they
    // differ.
    record->staffCount = DocumentOf(record) ? DocumentOf(record)->staffCount : 0;
    record->stripCount = std::clamp(record->staffCount, kMinMixerStrips, kMaxMixerStrips);
    // The strips share the usable screen width within two bounds. With 1872 usable pixels, 32
    // strips would get a pitch of 56 and are held at 42 with faders of 38; 64 strips get 28 and
    // 24; 128 strips would get 14 and 10 and are raised to a width of 12.
    int pitch = (usable - kLeftMargin) / record->stripCount;
    int width = pitch - 4;
    if (width >= kWidestFader + 1)
    {
        width = kWidestFader;
        pitch = kWidestPitch;
    }
    else if (width < kNarrowestFader)
    {
        width = kNarrowestFader;
        pitch = kNarrowestPitch;
    }
    record->stripPitch = pitch;
    record->faderWidth = width;
    record->leftMargin = kLeftMargin;
    record->faderHeight = kFaderHeight;
    record->buttonOffsets = (width - kButtonSize) / 2;
    record->windowWidth = std::max(kMinWindowWidth, record->stripCount * pitch + 2 * border + 74);
    const int x = std::max(0, (usable - record->windowWidth) / 2);
    // Above the bottom of the frame's client area; later mixers cascade.
    win::RECT client{0, 0, 0, win::GetSystemMetrics(win::SM_CYSCREEN)};
    win::POINT origin{0, 0};
    if (const win::HWND frame = User().Frame(); frame && win::IsWindow(frame))
    {
        win::GetClientRect(frame, &client);
        win::ClientToScreen(frame, &origin);
    }
    // The first mixer has index 0 and each later one sits a caption height lower, so the title
    // bars stay visible. A record not in the list is placed like the first.
    const int index = std::max(MixerPosition(record), 1) - 1;
    const int y = std::max(0, origin.y + (client.bottom - client.top) - kWindowHeight - kBottomGap + caption * index);
    return win::RECT{x, y, x + record->windowWidth, y + kWindowHeight};
}

bool MixerWindow::CreateControls(MixerWindow* record)
{
    // Needs a view with a document and a registered window class. An existing window is destroyed
    // first, so the function also serves to rebuild. If any control cannot be made, the whole
    // window goes again and the result is false, so a record has either a complete window or none.
    if (!record || !record->view || !record->view->document || !RegisterMixerClass())
        return false;
    DestroyRecordWindow(record);
    const win::RECT r = ComputeLayout(record);
    record->window = win::CreateWindowEx(
        win::WS_EX_TOOLWINDOW, kMixerClass, "",
        win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME | win::WS_MINIMIZEBOX, r.left, r.top,
        r.right - r.left, r.bottom - r.top, record->view->window, nullptr, nullptr, record->view);
    if (!record->window)
        return false;
    bool ok = true;
    // Once a creation has failed, ok stays false whatever follows, and the strip loop stops at its
    // next test.
    auto made = [&ok](win::HWND h) {
        ok = ok && h != nullptr;
        return h;
    };
    const win::DWORD button = win::BS_OWNERDRAW;
    // Earlier siblings lie above later ones: the display over its frame.
    record->valueDisplay = made(Child(record, "STATIC", "", win::SS_CENTER, 6, 6, 48, 22, -1));
    record->valueFrame = made(Child(record, "STATIC", "", win::SS_ETCHEDFRAME, 3, 3, 54, 28, -1));
    record->nameDisplay = made(Child(record, "STATIC", "", win::SS_CENTER | win::WS_BORDER, 188, 0, 108, 34, -1));
    record->playButton = made(Child(record, "BUTTON", "", button, 64, 6, 56, 24, kMixerPlayButton));
    record->stopButton = made(Child(record, "BUTTON", "", button, 124, 6, 56, 24, kMixerStopButton));
    record->setupButton = made(Child(record, "BUTTON", "", button, 300, 6, 42, 18, kMixerSetupButton));
    const int faderWidth = std::min(record->stripPitch, kSideFaderWidth);
    for (int i = 1; ok && i <= record->stripCount; ++i)
    {
        const int x = StripX(record, i);
        const int buttonX = x + record->buttonOffsets;
        char number[8];
        std::snprintf(number, sizeof number, "%d", i);
        // A fader's control id is also its index into faders and values. WM_VSCROLL relies on this
        // when it passes the id of the scrolled control to HandleFaderScroll.
        record->faders[i] = made(Fader(record, i, x, faderWidth));
        record->muteButtons[i] =
            made(Child(record, "BUTTON", "", button, buttonX, kMuteRow, kButtonSize, kButtonSize, kMixerMuteBase + i));
        record->soloButtons[i] =
            made(Child(record, "BUTTON", "", button, buttonX, kSoloRow, kButtonSize, kButtonSize, kMixerSoloBase + i));
        record->stripLabels[i] =
            made(Child(record, "STATIC", number, win::SS_CENTER, buttonX, kLabelRow, kLabelSize, kLabelSize, -1));
    }
    char text[64] = {};
    record->faders[kTempoFader] = made(Fader(record, kTempoFader, kTempoFaderX, kSideFaderWidth));
    record->faders[kMasterFader] = made(Fader(record, kMasterFader, kMasterFaderX, kSideFaderWidth));
    User().String(kBpmString, text, sizeof text);
    record->bpmLabel = made(Child(record, "STATIC", text, win::SS_CENTER, kTempoFaderX, kMuteRow, 28, 13, -1));
    User().String(kMasterString, text, sizeof text);
    record->masterLabel = made(Child(record, "STATIC", text, win::SS_LEFT, kMasterFaderX - 2, kSoloRow, 38, 13, -1));
    if (!ok)
    {
        DestroyRecordWindow(record);
        return false;
    }
    UpdateTitle(record);
    Refresh(record);
    PlaceFaders(record);
    return true;
}

// ---- values and positions ----

int MixerWindow::FaderPosition(int value, int min, int max)
{
    // An empty or reversed range has no span to divide by; the thumb then rests at the bottom.
    if (max <= min)
        return kBottomPosition;
    const long long span = static_cast<long long>(max) - min;
    const long long above = std::clamp<long long>(value, min, max) - min;
    // Rounded both ways, so that the ends sit at 127 and 0 and a value read
    // back from its position is the value.
    return kBottomPosition - static_cast<int>((above * kBottomPosition + span / 2) / span);
}

// Inverse of FaderPosition, rounded to the nearest value. In a range of 40 to 160 the value 100
// lies at position 63, and 63 is 64 steps from the bottom: (120 * 64 + 63) / 127 = 60, which gives
// 100 again.
int MixerWindow::PositionValue(int position, int min, int max)
{
    if (max <= min)
        return min;
    const long long span = static_cast<long long>(max) - min;
    const long long fromBottom = kBottomPosition - std::clamp(position, 0, kBottomPosition);
    return min + static_cast<int>((span * fromBottom + kBottomPosition / 2) / kBottomPosition);
}

// Walks the ascending marks until the next one is farther away. For 61 it reaches 60 at distance
// 1, sees 63 at distance 2 and returns 60. On a tie the walk goes on, so 41 becomes 42. Values
// beyond the last mark give 208.
int MixerWindow::SnapToMetronomeMark(int value)
{
    int distance = std::abs(value - MetronomeMarks[0]);
    for (int i = 0; i < kMetronomeMarkCount; ++i)
    {
        if (value == MetronomeMarks[i])
            return value;
        if (i + 1 == kMetronomeMarkCount)
            break;
        const int next = std::abs(value - MetronomeMarks[i + 1]);
        if (next > distance)
            return MetronomeMarks[i];
        distance = next;
    }
    return MetronomeMarks[kMetronomeMarkCount - 1];
}

int MixerWindow::FaderValue(MixerWindow* record, int id, int position)
{
    int min = 0, max = 0;
    RangeOf(record, id, &min, &max);
    int value = PositionValue(position, min, max);
    if (id == kTempoFader)
        value = SnapToMetronomeMark(value);
    // The nearest mark may lie outside the range: with a tempo range of 41 to 100, a thumb at 41
    // snaps to 42, but with an upper limit of 98 the value 98 snaps to 100 and is brought back to
    // 98.
    return std::clamp(value, min, max);
}

// Turns a trackbar code into a new value, stores it, moves the thumb and updates the displays,
// then passes it on. The tempo fader writes the document and the player; the master and staff
// faders either set velocity offsets or send a controller. Unknown codes, such as the one that
// ends a scroll, change nothing.
void MixerWindow::HandleFaderScroll(MixerWindow* record, int id, int code, int position)
{
    if (!record || id < 0 || id >= kMixerFaders)
        return;
    int min = 0, max = 0;
    RangeOf(record, id, &min, &max);
    int value = record->values[id];
    switch (code)
    {
    // Steps start from the stored value, not from the thumb. In a range wider than 127, such as
    // -127 to 127, several values share one position, and a step by one could get lost if it were
    // read back from there. The thumb is then set from the value.
    case win::TB_LINEUP:
        ++value;
        break;
    case win::TB_LINEDOWN:
        --value;
        break;
    case win::TB_PAGEUP:
        value += kFaderPage;
        break;
    case win::TB_PAGEDOWN:
        value -= kFaderPage;
        break;
    case win::TB_TOP:
        value = max;
        break;
    case win::TB_BOTTOM:
        value = min;
        break;
    case win::TB_THUMBPOSITION:
    case win::TB_THUMBTRACK:
        // Dragging is the one way of moving the tempo fader that snaps to the metronome marks;
        // line and page steps reach the values between them.
        value = FaderValue(record, id, position);
        break;
    default:
        return;
    }
    value = std::clamp(value, min, max);
    record->values[id] = value;
    MoveFader(record, id);
    ShowNumber(record->valueDisplay, value);
    ShowName(record, id);
    ScoreDocument* document = DocumentOf(record);
    if (!document)
        return;
    const bool velocity = record->kind == kKeyVelocityMixer || PlayerFlagsSet();
    if (id == kTempoFader)
    {
        // The document keeps it too, so that a repaint shows what was set.
        document->settings.tempo = static_cast<std::uint16_t>(value);
        gPlayer.tempoQuarters = static_cast<std::uint32_t>(value);
        // The player's tempo is in units of 1/1024 quarter note per minute: 100 gives 102400,
        // which is kDefaultTempoTicks.
        gPlayer.tempo = value * 1024;
    }
    else if (id == kMasterFader)
    {
        if (velocity)
        {
            // The byte keeps the bits of a negative offset, so -5 is stored as 251. Refresh casts
            // it back to a signed value when it reads it.
            document->settings.bytes218[kVelocityByte] = static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
            gPlayer.additionalVelocity = static_cast<std::int8_t>(value);
        }
        else
        {
            SendMasterController(record, value);
        }
    }
    else if (ValidStaff(record, id))
    {
        if (velocity)
        {
            // The offset is kept twice: in the document for Refresh, indexed from 0, and in the
            // player for playback, indexed from 1.
            document->mixerLevels[id - 1] = static_cast<std::int8_t>(value);
            gPlayer.staffVelocityOffset[id] = static_cast<std::int8_t>(value);
        }
        else
        {
            SendStaffController(record, id, value);
        }
    }
}

void MixerWindow::SendMasterController(MixerWindow* record, int value)
{
    for (int s = 1; s <= DocumentStaffCount(record); ++s)
        SendStaffController(record, s, value);
}

// Sends the record's controller once for each timbre of the staff, on that timbre's port and
// channel. Timbres with an invalid port or a closed device are skipped, and with a player flag set
// nothing is sent.
void MixerWindow::SendStaffController(MixerWindow* record, int staff, int value)
{
    if (PlayerFlagsSet() || !ValidStaff(record, staff))
        return;
    Staff* s = DocumentOf(record)->StaffAt(staff);
    if (!s)
        return;
    // A data byte above 127 would reach the device as a status byte.
    const int data = std::clamp(s->baseVelocity + value, 0, 127);
    for (const auto& voice : s->timbres)
    {
        const int port = voice[Staff::kTimbrePort];
        if (port >= kPlayerPorts)
            continue;
        const int device = gPlayer.PortDevice(port);
        if (!gPlayer.DeviceOpen(device))
            continue;
        const int channel = voice[Staff::kTimbreChannel] & 0x0F;
        // Status, controller and data from the low byte up: controller 7 with data 100 on channel
        // index 3 gives 0x6407B3.
        gPlayer.SendMidiShort(device, static_cast<win::DWORD>((0xB0 | channel) | ((record->controller & 0x7F) << 8) |
                                                              (data << 16)));
    }
}

// ---- title, refresh, relayout ----

void MixerWindow::UpdateTitle(MixerWindow* record)
{
    // The title has three forms: key velocity, a controller with its name, or the plain word while
    // the player flags are set. From the second mixer of the view on, its position follows as a
    // number.
    if (!record || !record->window)
        return;
    char mixer[64] = {};
    User().String(kMixerString, mixer, sizeof mixer);
    char title[160] = {};
    if (record->kind == kKeyVelocityMixer)
    {
        char velocity[64] = {};
        User().String(kKeyVelocityString, velocity, sizeof velocity);
        std::snprintf(title, sizeof title, "%s %s", mixer, velocity);
    }
    else if (!PlayerFlagsSet())
    {
        char name[64] = {};
        ControllerName(static_cast<int>(record->controller), name, sizeof name);
        std::snprintf(title, sizeof title, "%s - %s", mixer, name);
    }
    else
    {
        std::snprintf(title, sizeof title, "%s", mixer);
    }
    const int position = MixerPosition(record);
    if (position > 1)
    {
        const std::size_t used = std::strlen(title);
        std::snprintf(title + used, sizeof title - used, " %d", position);
    }
    SetTextIfChanged(record->window, title);
}

void MixerWindow::PlaceFaders(MixerWindow* record)
{
    for (int id = 0; record && id < kMixerFaders; ++id)
        MoveFader(record, id);
}

// Brings document and player state back to the controls. Staff levels are read for a key velocity
// mixer alone, because the document's levels are velocity offsets. It also writes to gPlayer: the
// additional velocity each time, and tempo and ramp step when no session plays or runs.
void MixerWindow::Refresh(MixerWindow* record)
{
    ScoreDocument* document = DocumentOf(record);
    if (!document)
        return;
    // The window may still have the strips of an earlier staff count, and the document may have
    // fewer staves than the minimum number of strips, so the loop stops at the smaller of the two.
    const int staves = std::min(DocumentStaffCount(record), record->stripCount);
    for (int i = 1; i <= staves; ++i)
    {
        if (record->kind == kKeyVelocityMixer)
        {
            record->values[i] = document->mixerLevels[i - 1];
            MoveFader(record, i);
        }
        RepaintStrip(record, i);
    }
    for (int i = 1; i <= record->stripCount; ++i)
    {
        char number[8];
        std::snprintf(number, sizeof number, "%d", i);
        SetTextIfChanged(record->stripLabels[i], number);
    }
    const int master = static_cast<std::int8_t>(document->settings.bytes218[kVelocityByte]);
    record->values[kMasterFader] = master;
    gPlayer.additionalVelocity = static_cast<std::int8_t>(master);
    MoveFader(record, kMasterFader);
    // While a session plays, its tempo (marks included) is what shows.
    if (gPlayer.playing || gPlayer.running)
    {
        // The document's tempo is left out here, because writing it to the player would undo a
        // tempo change the running session has made.
        record->values[kTempoFader] = static_cast<int>(gPlayer.tempoQuarters);
    }
    else
    {
        const int tempo = std::clamp<int>(document->settings.tempo, kLeastSettingTempo, kMostSettingTempo);
        record->values[kTempoFader] = tempo;
        gPlayer.tempoQuarters = static_cast<std::uint32_t>(tempo);
        gPlayer.tempo = tempo * 1024;
        gPlayer.controllerStep = ControllerStepOf(document->settings.bytes218[kRampStepByte]);
    }
    MoveFader(record, kTempoFader);
    ShowNumber(record->valueDisplay, record->values[kTempoFader]);
    char text[64] = {};
    User().String(kBpmString, text, sizeof text);
    SetTextIfChanged(record->bpmLabel, text);
    User().String(kMasterString, text, sizeof text);
    SetTextIfChanged(record->masterLabel, text);
}

// Fits the faders to the window's new height; strip pitch and widths stay as ComputeLayout set
// them. A height of 194 gives faders of 80 and a solo row at 64 + 80 + 4 = 148, as at creation.
// Low windows keep faders of 16. The mute buttons and strip numbers lie above the faders and need
// no move.
void MixerWindow::Relayout(MixerWindow* record)
{
    if (!record || !record->window)
        return;
    win::RECT outer{};
    win::GetWindowRect(record->window, &outer);
    record->faderHeight = std::max(kLeastFaderHeight, static_cast<int>(outer.bottom - outer.top) - kFaderRows);
    const int soloRow = kFaderTop + record->faderHeight + 4;
    const int faderWidth = std::min(record->stripPitch, kSideFaderWidth);
    for (int i = 1; i <= record->stripCount; ++i)
    {
        const int x = StripX(record, i);
        if (record->faders[i])
            win::MoveWindow(record->faders[i], x, kFaderTop, faderWidth, record->faderHeight, 1);
        if (record->soloButtons[i])
            win::MoveWindow(record->soloButtons[i], x + record->buttonOffsets, soloRow, kButtonSize, kButtonSize, 1);
    }
    if (record->faders[kTempoFader])
        win::MoveWindow(record->faders[kTempoFader], kRelaidTempoX, kFaderTop, kSideFaderWidth, record->faderHeight, 1);
    if (record->faders[kMasterFader])
        win::MoveWindow(record->faders[kMasterFader], kRelaidMasterX, kFaderTop, kSideFaderWidth, record->faderHeight,
                        1);
    if (record->masterLabel)
        win::MoveWindow(record->masterLabel, kRelaidMasterX - 2, soloRow, 38, 13, 1);
    PlaceFaders(record);
    win::InvalidateRect(record->window, nullptr, 1);
}

// ---- the list of a view ----

void MixerWindow::ShowAll(MixerWindow* first, int show)
{
    for (MixerWindow* r = first; r; r = r->next)
    {
        // A window built for another staff count is destroyed here, and ShowRecord below then
        // builds a new one. Hiding leaves the shown mark alone, so ShowMixersIfOpen can bring the
        // window back. The first window that cannot be made ends the loop.
        if (show && r->window && DocumentStaffCount(r) != r->staffCount)
            DestroyRecordWindow(r);
        if (!show)
        {
            if (r->window)
                win::ShowWindow(r->window, win::SW_HIDE);
            continue;
        }
        if (!ShowRecord(r))
            return;
    }
}

void MixerWindow::NotifyStopped(MixerWindow* record)
{
    if (record && record->window)
        win::SendMessage(record->window, win::WM_COMMAND, kMixerSessionStopped, 0);
}

// Mute and solo exclude each other on a staff: switching solo on takes mute off, and ToggleMute
// does the reverse. Each change goes to both the document and the player, with the player's index
// one higher.
void MixerWindow::ToggleSolo(MixerWindow* record, int staff)
{
    if (!ValidStaff(record, staff))
        return;
    ScoreDocument* document = DocumentOf(record);
    const std::uint8_t on = document->staffSolo[staff - 1] ? 0 : 1;
    document->staffSolo[staff - 1] = on;
    gPlayer.staffSolo[staff] = on;
    if (on && document->staffMute[staff - 1])
    {
        document->staffMute[staff - 1] = 0;
        gPlayer.staffMute[staff] = 0;
    }
    RepaintStrip(record, staff);
}

void MixerWindow::ToggleMute(MixerWindow* record, int staff)
{
    if (!ValidStaff(record, staff))
        return;
    ScoreDocument* document = DocumentOf(record);
    const std::uint8_t on = document->staffMute[staff - 1] ? 0 : 1;
    document->staffMute[staff - 1] = on;
    gPlayer.staffMute[staff] = on;
    if (on)
    {
        // Keys that already sound would ring on after the mute, so they get their note-offs now.
        // Switching mute off sends nothing.
        SilenceStaff(document, staff);
        if (document->staffSolo[staff - 1])
        {
            document->staffSolo[staff - 1] = 0;
            gPlayer.staffSolo[staff] = 0;
        }
    }
    RepaintStrip(record, staff);
}

// Creates the first record on demand and shows the entire list, including mixers the user had
// closed.
void ShowMixers(ScoreView* view)
{
    if (!view || !view->document)
        return;
    if (!view->mixerList)
        view->mixerList = new MixerWindow(view);
    MixerWindow::ShowAll(FirstMixer(view), 1);
}

// Prefers a closed record over a new one: its window is rebuilt for the present staff count and
// its settings are kept. Only when each record is shown is another appended, up to kMaxMixers;
// beyond that the user gets the hint about a failed creation.
void CreateMixerWindow(MixerWindow* first, ScoreView* view)
{
    if (!view || !view->document)
        return;
    if (!first)
    {
        ShowMixers(view);
        return;
    }
    int count = 0;
    MixerWindow* last = nullptr;
    for (MixerWindow* r = first; r; r = r->next)
    {
        ++count;
        last = r;
        if (!r->shown)
        {
            DestroyRecordWindow(r);
            ShowRecord(r);
            return;
        }
    }
    if (count >= kMaxMixers)
    {
        ShowCreateFailure();
        return;
    }
    // The record is linked in before it is shown, because its title number, its place in the
    // cascade and the window procedure's search all depend on the list.
    last->next = new MixerWindow(view);
    ShowRecord(last->next);
}

// Each window is destroyed before any record is deleted: WM_NCDESTROY makes the window procedure
// walk the list, which must still be whole. The first record survives with its settings and an
// empty next pointer; DestroyViewMixers deletes it as well and clears the view's pointer.
void DestroyMixerWindows(MixerWindow* first)
{
    std::vector<MixerWindow*> chain;
    for (MixerWindow* r = first; r; r = r->next)
        chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        DestroyRecordWindow(*it);
    for (std::size_t i = 1; i < chain.size(); ++i)
        delete chain[i];
    if (first)
        first->next = nullptr;
}

void DestroyViewMixers(ScoreView* view)
{
    MixerWindow* first = FirstMixer(view);
    if (!first)
        return;
    DestroyMixerWindows(first);
    delete first;
    view->mixerList = nullptr;
}

// The shown marks stay as they are, which is how ShowMixersIfOpen knows which windows to bring
// back. Closing a window with WM_CLOSE clears its mark.
void HideMixers(ScoreView* view)
{
    for (MixerWindow* r = FirstMixer(view); r; r = r->next)
        if (r->window)
            win::ShowWindow(r->window, win::SW_HIDE);
}

void ShowMixersIfOpen(ScoreView* view)
{
    for (MixerWindow* r = FirstMixer(view); r; r = r->next)
    {
        if (!r->shown)
            continue;
        if (r->window && DocumentStaffCount(r) != r->staffCount)
            DestroyRecordWindow(r);
        if (!ShowRecord(r))
            return;
    }
}

// The tempo travels in gPlayer, not in the message, so it has to be stored before the post.
// Posting returns without waiting for the window, and a message handled late shows the latest
// tempo.
void NotifyMixerTempo(MixerWindow* record, int tempo)
{
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(tempo);
    if (record && record->window)
        win::PostMessage(record->window, WM_PLAYER_TEMPO, 0, 0);
}

void NotifyViewMixersTempo(ScoreView* view, int tempo)
{
    // Stored here as well, so that the player has the tempo even when the view has no mixers.
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(tempo);
    for (MixerWindow* r = FirstMixer(view); r; r = r->next)
        NotifyMixerTempo(r, tempo);
}

void NotifyViewMixers(ScoreView* view, int command)
{
    for (MixerWindow* r = FirstMixer(view); r; r = r->next)
        if (r->window)
            win::SendMessage(r->window, win::WM_COMMAND, static_cast<win::WPARAM>(command), 0);
}

// ---- the window procedure ----

bool RegisterMixerClass()
{
    // Registration is needed once per process. The result is kept only on success, so a failed
    // attempt is repeated at the next call.
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = MixerWndProc;
    // Room for the one pointer that WM_NCCREATE stores and RecordOfWindow reads.
    wc.cbWndExtra = sizeof(void*);
    wc.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCEA(IDI_MIXER));
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.hbrBackground = win::GetSysColorBrush(win::COLOR_BTNFACE);
    wc.lpszClassName = kMixerClass;
    registered = win::RegisterClassEx(&wc) != 0;
    return registered;
}

win::LRESULT MixerWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const win::CREATESTRUCT*>(lParam);
        // The creation parameter is the view, passed by CreateControls. A window made without it
        // finds no record and gets default handling.
        win::SetWindowLongPtr(hwnd, 0, reinterpret_cast<win::LONG_PTR>(create ? create->lpCreateParams : nullptr));
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    MixerWindow* record = RecordOfWindow(hwnd);
    if (!record)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg)
    {
    case win::WM_PAINT:
    {
        // The empty paint pair marks the area as drawn; without it Windows would keep sending
        // WM_PAINT. Drawing is left to the child controls, and the refresh picks up changes made
        // to the document elsewhere.
        win::PAINTSTRUCT ps;
        win::BeginPaint(hwnd, &ps);
        win::EndPaint(hwnd, &ps);
        MixerWindow::UpdateTitle(record);
        MixerWindow::Refresh(record);
        return 0;
    }
    case win::WM_SETFOCUS:
        MixerWindow::Refresh(record);
        return 0;
    case win::WM_VSCROLL:
    {
        const auto fader = reinterpret_cast<win::HWND>(lParam);
        // A scroll message without a control handle comes from a scroll bar of the window itself
        // and concerns no fader.
        if (!fader)
            return 0;
        MixerWindow::HandleFaderScroll(record, win::GetDlgCtrlID(fader), win::LOWORD(wParam),
                                       static_cast<short>(win::HIWORD(wParam)));
        return 0;
    }
    case win::WM_COMMAND:
        OnCommand(record, win::LOWORD(wParam), win::HIWORD(wParam), reinterpret_cast<win::HWND>(lParam));
        return 0;
    case win::WM_CLOSE:
        // Closing merely hides the window. The record stays in the list, and the cleared mark lets
        // CreateMixerWindow reuse it.
        win::ShowWindow(hwnd, win::SW_HIDE);
        record->shown = 0;
        return 0;
    case win::WM_EXITSIZEMOVE:
        // The controls are laid out once the drag has ended, and not for a minimized window, whose
        // size says nothing about the faders.
        if (!win::IsIconic(hwnd))
            MixerWindow::Relayout(record);
        return 0;
    case win::WM_GETMINMAXINFO:
    {
        auto* info = reinterpret_cast<win::MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kLeftMargin;
        // The width cannot be dragged beyond what the strips need, as computed in ComputeLayout.
        info->ptMaxTrackSize.x = std::max(kLeftMargin, static_cast<int>(record->windowWidth));
        return 0;
    }
    case win::WM_LBUTTONDOWN:
        win::SetFocus(hwnd);
        return 0;
    case win::WM_MOUSEMOVE:
    {
        const int strip = StripOfPoint(record, win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam));
        char name[300] = {};
        if (strip)
            StaffName(record, strip, name, sizeof name);
        SetTextIfChanged(record->nameDisplay, name);
        return 0;
    }
    case win::WM_CTLCOLORSTATIC:
    {
        const auto dc = reinterpret_cast<win::HDC>(wParam);
        const auto control = reinterpret_cast<win::HWND>(lParam);
        win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
        if (control == record->valueDisplay || control == record->nameDisplay)
        {
            // The brushes returned here are stock and system brushes, so nobody has to delete
            // them. The value and name displays are white; other static controls blend into the
            // window.
            win::SetBkColor(dc, win::RGB(255, 255, 255));
            return reinterpret_cast<win::LRESULT>(win::GetStockObject(win::WHITE_BRUSH));
        }
        win::SetBkColor(dc, win::GetSysColor(win::COLOR_BTNFACE));
        return reinterpret_cast<win::LRESULT>(win::GetSysColorBrush(win::COLOR_BTNFACE));
    }
    case win::WM_DRAWITEM:
        DrawButton(record, reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return 1;
    case WM_PLAYER_TEMPO:
        // Only the tempo fader and the value display follow a tempo change during playback; the
        // document's tempo is not touched.
        record->values[kTempoFader] = static_cast<int>(gPlayer.tempoQuarters);
        MoveFader(record, kTempoFader);
        ShowNumber(record->valueDisplay, record->values[kTempoFader]);
        return 0;
    case win::WM_NCDESTROY:
        // Runs also when the window goes down with its owner, so the record does not keep handles
        // of windows that no longer exist.
        ForgetControls(record);
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    default:
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

win::INT_PTR MixerSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    MixerWindow* record = gSetupMixer;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        // Without a mixer and document there is nothing to edit, and the dialog closes as if
        // cancelled.
        if (!record || !record->view || !record->view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        InitSetup(dialog, record);
        return 1;
    case win::WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
        if (!header || header->code != win::UDN_DELTAPOS)
            return 0;
        // Relies on the resource ids: the number field of a spin must have the id directly after
        // that of the spin.
        const int field = static_cast<int>(header->idFrom) + 1;
        StepField(dialog, field, reinterpret_cast<const win::NMUPDOWN*>(lParam)->iDelta);
        // The field holds the number: the spin keeps no position of its own.
        win::SetWindowLongPtr(dialog, win::DWLP_MSGRESULT, 1);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (!record)
            return 0;
        switch (id)
        {
        case IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY:
            SelectKind(dialog, kKeyVelocityMixer, 0);
            return 1;
        case IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER:
            SelectKind(dialog, kControllerMixer, kDefaultController);
            return 1;
        case IDC_MIXER_SETUP_CONTROLLER:
            // Typing a number and stepping it both change the field's text, so the name beside it
            // follows in either case.
            if (code == win::EN_CHANGE)
                ShowControllerName(dialog);
            return 1;
        case win::IDOK:
            // The fields are read while the dialog still exists, hence before EndDialog. Cancel
            // leaves out this step, so the numbers in the fields are dropped.
            StoreSetup(dialog, record);
            win::EndDialog(dialog, win::IDOK);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}
