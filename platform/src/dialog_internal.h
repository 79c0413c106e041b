#pragma once
// The dialog manager's pieces shared by its source files and the BUTTON and
// STATIC classes.
#include "win/dialog.h"
#include "win/gdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win
{
struct ClassObject;
}

namespace win::detail
{

// A name or number field of a template (menu, class, text).
struct TemplateName
{
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string text; // ANSI
};

struct DialogItemData
{
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateName className;
    TemplateName text;
    std::vector<BYTE> creationData; // starting with its size word; empty when none
};

struct DialogData
{
    bool extended = false;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName className;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::string face;
    std::vector<DialogItemData> items;
};

// Reads either template layout; false when a count or string runs past the block.
bool ParseDialogTemplate(const void* data, std::size_t size, DialogData* out);

// Writes a DLGTEMPLATEEX block (the layer's own message boxes and tests).
class DialogTemplateWriter
{
  public:
    DialogTemplateWriter(DWORD style, DWORD exStyle, short x, short y, short cx, short cy,
                         const std::string& title, WORD pointSize = 8,
                         const std::string& face = "MS Shell Dlg");
    // classOrdinal 0x80 to 0x85, or 0 with a class name; textOrdinal, when not
    // 0, stands in place of the text (an icon's resource number).
    void AddItem(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, DWORD id,
                 WORD classOrdinal, const std::string& className, const std::string& text,
                 WORD textOrdinal = 0, const std::vector<BYTE>& creationData = {});
    const std::vector<BYTE>& Bytes();

  private:
    void Word(WORD w);
    void Dword(DWORD d);
    void Text(const std::string& ansi);
    void Align4();
    std::vector<BYTE> bytes_;
    std::size_t countOffset_ = 0;
    WORD count_ = 0;
};

// The built-in classes of the dialog manager ("#32770", "Button", "Static"),
// registered on first use; null for other names.
std::shared_ptr<ClassObject> DialogBuiltinClass(LPCSTR name);
void RegisterButtonClass();
void RegisterStaticClass();

// The class name of a template class ordinal (0x80 "Button" ... 0x85 "ComboBox").
const char* ClassNameOfOrdinal(WORD ordinal);

// Colours and brush a control paints with: the parent's WM_CTLCOLOR* answer,
// or the dialog defaults when the parent gives none.
HBRUSH ControlColors(HWND control, HDC hdc, UINT ctlColorMessage);
// The font a control draws with: the one given by WM_SETFONT, or the layer's.
HFONT ControlFontOr(HFONT font);
// Draws an icon (a stock IDI_ one or one made from pixels) at (x, y) in size x size pixels.
// Greyed: as a disabled control shows it.
void DrawIconAt(HDC hdc, int x, int y, int size, HICON icon, bool greyed = false);
// A dotted focus rectangle, pixel by pixel.
void DrawFocusDots(HDC hdc, const RECT& r);
// Modal dialogs: the result a headless loop ends with once nothing is left to do.
void SetIdleResult(HWND dialog, INT_PTR result);
// EM_SETSEL, sent to controls that answer DLGC_HASSETSEL when focus reaches them.
constexpr UINT kEditSetSel = 0x00B1;

} // namespace win::detail
