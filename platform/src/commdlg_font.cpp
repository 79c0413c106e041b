// The font dialog: the faces the font enumeration lists (fontconfig and the
// program's own), a style, a size, effects, a colour and a script.
#include "commdlg_internal.h"

#include "win/fonts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace win
{
namespace
{

// Runs a modal font dialog and writes the chosen font into the caller's record. ChooseFont checks
// the record and starts the dialog; Init collects the faces and fills the controls. Describe turns
// the controls back into a LOGFONTA and is shared by the sample, the OK button and the hook's
// query, so the three agree on what is valid. The caller's record gets its results from Finish
// alone, after Describe has succeeded. The state sits on the stack of ChooseFont and is found
// through tFont between WM_INITDIALOG and WM_DESTROY.
struct Script
{
    BYTE charset;
    std::string name;
};

// One entry per face name, with one script per character set, however many styles the enumeration
// reports.
struct Face
{
    std::string name;
    std::vector<Script> scripts;
};

// The state of one running dialog. It owns the sample font, which is deleted when a new one
// replaces it or when the window is destroyed.
struct FontState
{
    CHOOSEFONTA* cf = nullptr;
    std::vector<Face> faces;
    HFONT sample = nullptr;
    int dpi = 96;
};

thread_local std::map<HWND, FontState*> tFont;

// Suggestions only: the size box can be edited, and Describe takes other sizes within its limits.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The order carries meaning. Index 2 and up is bold and an odd index is italic, so 3 is both; Init
// and Describe count on this.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The value travels as the item's data. A starting colour that is not in this table selects no
// row, and Finish then leaves the caller's colour alone unless the user picks one.
const std::pair<const char*, COLORREF> kColors[] = {
    {"Black", RGB(0, 0, 0)},         {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},     {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},      {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},         {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},        {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)}};

bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y)
                                        { return std::tolower(static_cast<unsigned char>(x)) <
                                                 std::tolower(static_cast<unsigned char>(y)); });
}

// Called once for each font the enumeration reports. It returns 1 on each path, because 0 would
// end the enumeration.
int CollectFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lParam)
{
    auto& s = *reinterpret_cast<FontState*>(lParam);
    const DWORD flags = s.cf->Flags;
    if ((flags & (CF_TTONLY | CF_SCALABLEONLY)) && !(type & TRUETYPE_FONTTYPE))
        return 1;
    // The two low bits hold the pitch; the rest of the byte is the family.
    if ((flags & CF_FIXEDPITCHONLY) && (lf->lfPitchAndFamily & 0x3) != FIXED_PITCH)
        return 1;
    // The enumeration passes an ENUMLOGFONTEXA whose first member is the LOGFONTA, so the cast
    // reaches the script name.
    const auto& elf = *reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    const std::string name = lf->lfFaceName;
    // A leading '@' marks the variant of a face for vertical text.
    if (name.empty() || name[0] == '@')
        return 1;
    auto it = std::find_if(s.faces.begin(), s.faces.end(), [&](const Face& f) { return f.name == name; });
    if (it == s.faces.end())
    {
        s.faces.push_back(Face{name, {}});
        // Taken anew, because push_back may have moved the faces and made the old iterator
        // invalid.
        it = s.faces.end() - 1;
    }
    const std::string script = reinterpret_cast<const char*>(elf.elfScript);
    // The same character set comes again for other styles of a face and is added once only.
    if (std::none_of(it->scripts.begin(), it->scripts.end(),
                     [&](const Script& sc) { return sc.charset == lf->lfCharSet; }))
        it->scripts.push_back(Script{lf->lfCharSet, script.empty() ? "Western" : script});
    return 1;
}

// Goes by the text in the box and not by its selected row, since the user can type a name. The
// pointer leads into s.faces, which does not change after Init has sorted it.
const Face* ChosenFace(HWND dialog, const FontState& s)
{
    const std::string typed = detail::ControlText(dialog, cmb1);
    for (const Face& f : s.faces)
        if (f.name.size() == typed.size() &&
            std::equal(f.name.begin(), f.name.end(), typed.begin(), [](char a, char b)
                       { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return &f;
    return nullptr;
}

void FillScripts(HWND dialog, const FontState& s, BYTE wanted)
{
    // Emptied before the face is looked up, so a name that is not listed leaves no scripts behind,
    // and Describe then uses DEFAULT_CHARSET.
    SendDlgItemMessage(dialog, cmb5, CB_RESETCONTENT, 0, 0);
    const Face* face = ChosenFace(dialog, s);
    if (face == nullptr)
        return;
    // When the face lacks the wanted character set, its first script is selected.
    int chosen = 0;
    for (std::size_t i = 0; i < face->scripts.size(); ++i)
    {
        SendDlgItemMessage(dialog, cmb5, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face->scripts[i].name.c_str()));
        SendDlgItemMessage(dialog, cmb5, CB_SETITEMDATA, i, face->scripts[i].charset);
        if (face->scripts[i].charset == wanted)
            chosen = static_cast<int>(i);
    }
    SendDlgItemMessage(dialog, cmb5, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// The font the controls describe; false when the face or size is not usable.
bool Describe(HWND dialog, const FontState& s, LOGFONTA* lf, int* tenths, std::string* problem)
{
    const CHOOSEFONTA& cf = *s.cf;
    const Face* face = ChosenFace(dialog, s);
    const std::string typed = detail::ControlText(dialog, cmb1);
    // A name that is not listed is accepted unless CF_FORCEFONTEXIST is set; an empty one is
    // refused either way.
    if (face == nullptr && ((cf.Flags & CF_FORCEFONTEXIST) || typed.empty()))
    {
        *problem = LayerText("There is no font with that name.\nChoose a font from the list of fonts.");
        return false;
    }
    const std::string sizeText = detail::ControlText(dialog, cmb3);
    char* end = nullptr;
    const double points = std::strtod(sizeText.c_str(), &end);
    const int low = (cf.Flags & CF_LIMITSIZE) ? cf.nSizeMin : 1;
    const int high = (cf.Flags & CF_LIMITSIZE) ? cf.nSizeMax : 1638;
    // The whole text must be a number: "10.5" passes, while "12pt" leaves end at the 'p' and is
    // refused. The limits themselves are allowed.
    if (sizeText.empty() || end == nullptr || *end != '\0' || points < low || points > high)
    {
        *problem = detail::LayerTextWith("Size must be between %s points.",
                                         std::to_string(low) + " and " + std::to_string(high));
        return false;
    }
    *lf = LOGFONTA{};
    const std::string name = face != nullptr ? face->name : typed;
    // The record was just zeroed, so copying at most LF_FACESIZE - 1 characters leaves a
    // terminator in place.
    std::strncpy(lf->lfFaceName, name.c_str(), LF_FACESIZE - 1);
    *tenths = static_cast<int>(points * 10 + 0.5);
    // There are 720 tenths of a point to the inch, and 360 rounds to the nearest pixel. 10 points
    // at 96 dpi give (100 * 96 + 360) / 720 = 13, stored as -13; the negative sign asks for
    // character height, not cell height.
    lf->lfHeight = -static_cast<LONG>((*tenths * s.dpi + 360) / 720);
    LRESULT style = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
    // No style selected, as after CF_NOSTYLESEL, counts as Regular.
    if (style < 0)
        style = 0;
    lf->lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = (style % 2) == 1 ? 1 : 0;
    lf->lfUnderline = IsDlgButtonChecked(dialog, chx2) == BST_CHECKED ? 1 : 0;
    lf->lfStrikeOut = IsDlgButtonChecked(dialog, chx1) == BST_CHECKED ? 1 : 0;
    const LRESULT script = SendDlgItemMessage(dialog, cmb5, CB_GETCURSEL, 0, 0);
    // The character set is the item's data, not its row.
    lf->lfCharSet = script >= 0 ? static_cast<BYTE>(SendDlgItemMessage(dialog, cmb5, CB_GETITEMDATA,
                                                                       static_cast<WPARAM>(script), 0))
                                : DEFAULT_CHARSET;
    lf->lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf->lfQuality = DEFAULT_QUALITY;
    return true;
}

void UpdateSample(HWND dialog, FontState& s)
{
    LOGFONTA lf;
    int tenths = 0;
    std::string problem;
    // While a size is half typed the controls may be invalid; the last good sample then stays and
    // no message appears.
    if (!Describe(dialog, s, &lf, &tenths, &problem))
        return;
    HFONT font = CreateFontIndirectA(&lf);
    // The control gets the new font before the old one is deleted, so it never draws with a
    // deleted font.
    SendDlgItemMessage(dialog, stc5, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (s.sample != nullptr)
        DeleteObject(s.sample);
    s.sample = font;
}

void Init(HWND dialog, FontState& s)
{
    CHOOSEFONTA& cf = *s.cf;
    LOGFONTA all;
    all.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    // The printer's resolution is used when the caller asks for printer fonts and gives a device
    // context. The faces are listed for the screen in both cases.
    s.dpi = GetDeviceCaps((cf.Flags & CF_PRINTERFONTS) && cf.hDC ? cf.hDC : screen, LOGPIXELSY);
    EnumFontFamiliesExA(screen, &all, CollectFace, reinterpret_cast<LPARAM>(&s), 0);
    ReleaseDC(nullptr, screen);
    // Sorted before the combo box is filled: FontProc uses the selected row as an index into
    // s.faces, so both must have the same order.
    std::sort(s.faces.begin(), s.faces.end(), [](const Face& a, const Face& b) { return LessNoCase(a.name, b.name); });
    for (const Face& f : s.faces)
        SendDlgItemMessage(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    for (const char* style : kStyles)
        SendDlgItemMessage(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LayerText(style).c_str()));
    for (int size : kSizes)
        if (!(cf.Flags & CF_LIMITSIZE) || (size >= cf.nSizeMin && size <= cf.nSizeMax))
            SendDlgItemMessage(dialog, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(size).c_str()));
    for (const auto& [name, color] : kColors)
    {
        const LRESULT at = SendDlgItemMessage(dialog, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LayerText(name).c_str()));
        // Uses the row that CB_ADDSTRING returned, so the colour stays with its name even if a
        // template's combo box sorts its items.
        SendDlgItemMessage(dialog, cmb4, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(color));
        if (color == cf.rgbColors)
            SendDlgItemMessage(dialog, cmb4, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    if (!(cf.Flags & CF_EFFECTS))
        for (int id : {grp1, chx1, chx2, stc4, cmb4})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    if (!(cf.Flags & CF_SHOWHELP))
        ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
    if (cf.Flags & CF_NOSCRIPTSEL)
        EnableWindow(GetDlgItem(dialog, cmb5), FALSE);
    // The starting font.
    LOGFONTA start;
    const bool given = (cf.Flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont != nullptr;
    if (given)
        start = *cf.lpLogFont;
    int points = 10;
    // The reverse of the sum in Describe, in whole points: a height of -13 at 96 dpi gives (13 *
    // 72 + 48) / 96 = 10. Without a height, iPointSize is used, which is in tenths, so 120 means
    // 12.
    if (given && start.lfHeight != 0)
        points = static_cast<int>((std::labs(start.lfHeight) * 72 + s.dpi / 2) / s.dpi);
    else if (cf.iPointSize > 0)
        points = cf.iPointSize / 10;
    if (given && start.lfFaceName[0] != '\0' && !(cf.Flags & CF_NOFACESEL))
        SetDlgItemText(dialog, cmb1, start.lfFaceName);
    if (detail::ControlText(dialog, cmb1).empty() && !s.faces.empty())
    {
        // No face given: the layer's usual one when it is there, else the first.
        const auto arial = std::find_if(s.faces.begin(), s.faces.end(), [](const Face& f) { return f.name == "Arial"; });
        SetDlgItemText(dialog, cmb1, (arial != s.faces.end() ? *arial : s.faces.front()).name.c_str());
    }
    // Selects the row that belongs to the name. A name that is not in the list stays in the box as
    // text.
    const LRESULT face = SendDlgItemMessage(dialog, cmb1, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(detail::ControlText(dialog, cmb1).c_str()));
    if (face >= 0)
        SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, static_cast<WPARAM>(face), 0);
    if (!(cf.Flags & CF_NOSTYLESEL))
        SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL,
                           (given && start.lfWeight >= FW_BOLD ? 2 : 0) + (given && start.lfItalic ? 1 : 0), 0);
    // With CF_NOSIZESEL the box stays empty, and Describe refuses it until the user gives a size.
    if (!(cf.Flags & CF_NOSIZESEL))
        SetDlgItemText(dialog, cmb3, std::to_string(points).c_str());
    CheckDlgButton(dialog, chx1, given && start.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, chx2, given && start.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    // The face must already be set, because FillScripts reads it from cmb1. The sample comes last,
    // since it reads the other controls.
    FillScripts(dialog, s, given ? start.lfCharSet : ANSI_CHARSET);
    UpdateSample(dialog, s);
}

bool Finish(HWND dialog, FontState& s)
{
    CHOOSEFONTA& cf = *s.cf;
    LOGFONTA lf;
    int tenths = 0;
    std::string problem;
    // On a problem nothing has been written to the caller's record, and the dialog stays open.
    if (!Describe(dialog, s, &lf, &tenths, &problem))
    {
        char title[64] = {};
        GetWindowText(dialog, title, sizeof title);
        MessageBox(dialog, problem.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    *cf.lpLogFont = lf;
    // In tenths of a point, so 10.5 points are stored as 105.
    cf.iPointSize = tenths;
    const LRESULT color = SendDlgItemMessage(dialog, cmb4, CB_GETCURSEL, 0, 0);
    // Without CF_EFFECTS the colour list is hidden, and the caller's colour is kept.
    if ((cf.Flags & CF_EFFECTS) && color >= 0)
        cf.rgbColors = static_cast<COLORREF>(SendDlgItemMessage(dialog, cmb4, CB_GETITEMDATA, static_cast<WPARAM>(color), 0));
    cf.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | (lf.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                                     (lf.lfItalic ? ITALIC_FONTTYPE : 0));
    if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle != nullptr)
    {
        const std::string style = detail::ControlText(dialog, cmb2);
        // strncpy fills the unused part with nulls, so the caller's buffer must hold LF_FACESIZE
        // characters whatever the length of the style. The text is the one shown in the list.
        std::strncpy(cf.lpszStyle, style.c_str(), LF_FACESIZE - 1);
        cf.lpszStyle[LF_FACESIZE - 1] = '\0';
    }
    return true;
}

INT_PTR FontProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        auto* s = reinterpret_cast<FontState*>(lParam);
        tFont[dialog] = s;
        Init(dialog, *s);
        // Called after Init, so the hook finds the controls filled. It gets the caller's record as
        // lParam, and its result replaces TRUE.
        if ((s->cf->Flags & CF_ENABLEHOOK) && s->cf->lpfnHook != nullptr)
            return static_cast<INT_PTR>(s->cf->lpfnHook(dialog, msg, wParam, reinterpret_cast<LPARAM>(s->cf)));
        return TRUE;
    }
    const auto it = tFont.find(dialog);
    // Messages that come before WM_INITDIALOG or after WM_DESTROY have no state to work on.
    if (it == tFont.end())
        return FALSE;
    FontState& s = *it->second;
    CHOOSEFONTA& cf = *s.cf;
    if (msg == WM_DESTROY)
    {
        // The control lets go of the font before it is deleted.
        SendDlgItemMessage(dialog, stc5, WM_SETFONT, 0, FALSE);
        if (s.sample != nullptr)
            DeleteObject(s.sample);
        s.sample = nullptr;
        tFont.erase(dialog);
        return FALSE;
    }
    // A non-zero answer means that the hook has dealt with the message, so a hook can also take
    // over OK or Cancel.
    if ((cf.Flags & CF_ENABLEHOOK) && cf.lpfnHook != nullptr && cf.lpfnHook(dialog, msg, wParam, lParam) != 0)
        return TRUE;
    if (msg == WM_CHOOSEFONT_GETLOGFONT)
    {
        int tenths = 0;
        std::string problem;
        // Lets a hook read the present choice while the dialog is open. The answer in
        // DWLP_MSGRESULT is 0 for a null pointer or for controls that Describe refuses.
        const bool ok = lParam != 0 && Describe(dialog, s, reinterpret_cast<LOGFONTA*>(lParam), &tenths, &problem);
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, ok ? 1 : 0);
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id)
    {
    case IDOK:
        if (Finish(dialog, s))
            EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case cmb1:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
        {
            if (code == CBN_SELCHANGE)
            {
                const LRESULT sel = SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0);
                // While CBN_SELCHANGE runs, the edit part of a combo box can still hold the old
                // text. ChosenFace reads that text, so the new name is written first.
                if (sel >= 0 && static_cast<std::size_t>(sel) < s.faces.size())
                    SetDlgItemText(dialog, cmb1, s.faces[static_cast<std::size_t>(sel)].name.c_str());
            }
            // The scripts belong to the face and must be refilled before the sample, which reads
            // the selected one.
            FillScripts(dialog, s, ANSI_CHARSET);
            UpdateSample(dialog, s);
        }
        return TRUE;
    case cmb2:
    case cmb3:
    case cmb5:
    case chx1:
    case chx2:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == BN_CLICKED)
        {
            // The same as for the face: Describe reads the text of the box, so the picked size is
            // copied there first. Init adds sizes of two digits at most, which fit the buffer
            // easily.
            if (id == cmb3 && code == CBN_SELCHANGE)
            {
                char text[16] = {};
                const LRESULT sel = SendDlgItemMessage(dialog, cmb3, CB_GETCURSEL, 0, 0);
                SendDlgItemMessage(dialog, cmb3, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
                SetDlgItemText(dialog, cmb3, text);
            }
            UpdateSample(dialog, s);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

std::vector<BYTE> OwnFontTemplate()
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    detail::DialogTemplateWriter w(style, 0, 0, 0, 264, 176, LayerText("Font"));
    // An empty text is passed on as it is and not looked up.
    auto item = [&](DWORD st, int id, WORD cls, const char* s, short x, short y, short cx, short cy)
    { w.AddItem(WS_CHILD | WS_VISIBLE | st, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, "", s[0] ? LayerText(s) : ""); };
    item(SS_LEFT, stc1, 0x82, "&Font:", 7, 7, 98, 9);
    // CBS_DROPDOWN lets the user type a face or a size. There is no CBS_SORT, because the rows
    // must match the order of FontState::faces.
    item(CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, cmb1, 0x85, "", 7, 17, 98, 90);
    item(SS_LEFT, stc2, 0x82, "Font st&yle:", 110, 7, 64, 9);
    // A plain list without sorting, since the row is read as an index into kStyles.
    item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, cmb2, 0x85, "", 110, 17, 64, 60);
    item(SS_LEFT, stc3, 0x82, "&Size:", 179, 7, 30, 9);
    item(CBS_DROPDOWN | WS_TABSTOP | WS_GROUP, cmb3, 0x85, "", 179, 17, 30, 90);
    item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 0x80, "OK", 214, 16, 44, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0x80, "Cancel", 214, 33, 44, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, pshHelp, 0x80, "&Help", 214, 50, 44, 14);
    item(BS_GROUPBOX, grp1, 0x80, "Effects", 7, 40, 98, 66);
    item(BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, chx1, 0x80, "Stri&keout", 13, 52, 80, 10);
    item(BS_AUTOCHECKBOX | WS_TABSTOP, chx2, 0x80, "&Underline", 13, 66, 80, 10);
    item(SS_LEFT, stc4, 0x82, "&Color:", 13, 80, 30, 9);
    item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, cmb4, 0x85, "", 13, 90, 85, 80);
    item(BS_GROUPBOX, grp2, 0x80, "Sample", 110, 40, 148, 66);
    item(SS_CENTER | SS_NOPREFIX, stc5, 0x82, "AaBbYyZz", 116, 52, 136, 48);
    item(SS_LEFT, stc7, 0x82, "Sc&ript:", 110, 112, 60, 9);
    item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, cmb5, 0x85, "", 110, 122, 148, 60);
    return w.Bytes();
}

} // namespace

BOOL ChooseFont(CHOOSEFONTA* cf)
{
    detail::SetCommDlgError(0);
    if (cf == nullptr || cf->lStructSize < 60) // the 32-bit layout's size
    {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // The result is written through this pointer, so it is required even when no starting font is
    // given.
    if (cf->lpLogFont == nullptr)
    {
        detail::SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook == nullptr)
    {
        detail::SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    // Declared out here so that the template's bytes live until the modal call returns.
    std::vector<BYTE> own;
    DialogTemplateBlock block;
    if (cf->Flags & (CF_ENABLETEMPLATE | CF_ENABLETEMPLATEHANDLE))
    {
        // As in the file dialog, hInstance carries the memory handle when the handle flag is set.
        if (!detail::CommDlgTemplate(cf->hInstance, cf->lpTemplateName, reinterpret_cast<HGLOBAL>(cf->hInstance),
                                     (cf->Flags & CF_ENABLETEMPLATEHANDLE) != 0, &block))
            return FALSE;
    }
    else
    {
        own = OwnFontTemplate();
        block = DialogTemplateBlock(own.data(), own.size());
    }
    FontState s;
    s.cf = cf;
    const INT_PTR result = DialogBoxIndirectParam(nullptr, block, cf->hwndOwner, FontProc, reinterpret_cast<LPARAM>(&s));
    // -1 means that the dialog could not be run. Cancel also returns FALSE but leaves the error at
    // 0.
    if (result == -1)
    {
        detail::SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == IDOK ? TRUE : FALSE;
}

} // namespace win
