/*
 * Draws through a pair of GDI device contexts: an output DC that receives the drawing and an
 * attribute DC that answers questions about text size and coordinates. Each Open or Attach call
 * needs a closed context; it resets the fields, gets the output DC, settles the attribute DC and
 * ends in Opened, which saves the selected objects. State calls go to both DCs so that measuring
 * agrees with drawing. Release puts the saved objects back, gives up the DCs as the kind requires
 * and leaves the context closed, ready to be opened again.
 */
#include "render/DrawingContext.h"

#include "render/DrawingContextServices.h"
#include "win/codepage.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{

// The order decides which saved entry holds which type; Remember and PutBack both index by it.
constexpr win::UINT kSavedTypes[] = {win::OBJ_BITMAP, win::OBJ_BRUSH, win::OBJ_FONT, win::OBJ_PEN};

// Decides whether an attribute DC is created or borrowed, and whether TextOut converts wide
// charsets itself.
bool Newer()
{
    return gWindowsVersion >= kNewerWindows;
}

void Remember(win::HDC dc, win::HGDIOBJ* saved)
{
    for (int i = 0; i < 4; ++i)
        saved[i] = win::GetCurrentObject(dc, kSavedTypes[i]);
}

void PutBack(win::HDC dc, win::HGDIOBJ* saved)
{
    for (int i = 0; i < 4; ++i)
    {
        // Selecting the old object back frees the caller's own one for deletion, as GDI objects
        // must not be deleted while selected. Types that did not change are left alone.
        if (saved[i] && win::GetCurrentObject(dc, kSavedTypes[i]) != saved[i])
            win::SelectObject(dc, saved[i]);
        // Cleared so that putting back a second time selects nothing.
        saved[i] = nullptr;
    }
}

// The text in UTF-16 of the attribute DC's code page; empty when the text
// cannot be converted.
struct WideText
{
    WideText(win::HDC attribute, const char* text, int length)
    {
        // The count stays 0 here, and also when allocation or conversion fails; callers take that
        // as the sign to use the byte text instead.
        if (!text || length <= 0)
            return;
        // The charset is that of the font now selected in the attribute DC, so the font has to be
        // selected before the text is converted.
        const win::UINT page =
            CodePageOfCharset(static_cast<std::uint8_t>(win::GetTextCharset(attribute)));
        units = new (std::nothrow) win::WCHAR[static_cast<std::size_t>(length) + 1];
        // With an explicit length no terminator is added, so count alone tells where the text
        // ends.
        if (units)
            count = win::MultiByteToWideChar(page, win::MB_PRECOMPOSED, text, length, units,
                                             length + 1);
    }
    ~WideText() { delete[] units; }
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(units); }

    win::WCHAR* units = nullptr;
    int count = 0;
};

} // namespace

// GetTextExtent converts text of these charsets to UTF-16 on every system, TextOut only on older
// ones.
bool IsWideCharset(int charset)
{
    switch (charset)
    {
    case 128:
    case 129:
    case 130:
    case 134:
    case 136:
    case 163:
    case 222:
        return true;
    default:
        return false;
    }
}

// Forgets the handles without releasing them, so it may run only when the context holds nothing it
// has to give back.
void DrawingContext::Reset()
{
    // Eight bytes take the seven characters and the terminating null.
    std::memcpy(guard1_, "SAFETY1", 8);
    kind_ = kClosed;
    ownsAttributeDC_ = 0;
    outputDC_ = nullptr;
    attributeDC_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    for (int i = 0; i < kSavedObjects; ++i)
        savedOutput_[i] = savedAttribute_[i] = nullptr;
    std::memcpy(guard2_, "SAFETY2", 8);
}

// The ownership flag, window and surface travel with the DCs, so each context can still release
// what it now holds. The guard texts stay in place, as Reset writes the same ones into every
// context.
void DrawingContext::Exchange(DrawingContext& other)
{
    std::swap(kind_, other.kind_);
    std::swap(ownsAttributeDC_, other.ownsAttributeDC_);
    std::swap(outputDC_, other.outputDC_);
    std::swap(attributeDC_, other.attributeDC_);
    std::swap(window_, other.window_);
    std::swap(surface_, other.surface_);
    std::swap(savedOutput_, other.savedOutput_);
    std::swap(savedAttribute_, other.savedAttribute_);
}

// Needs outputDC_ to be set already. A reference that differs from it gives a compatible DC of the
// context's own when newer is true, and is borrowed as it stands when false. With no usable
// reference, or when creation fails, the output DC serves as both. The ownership flag is raised
// only for a created DC and relies on Reset having cleared it.
void DrawingContext::TakeCompatibleAttribute(win::HDC reference, bool newer)
{
    attributeDC_ = nullptr;
    if (reference && reference != outputDC_)
    {
        if (newer)
        {
            attributeDC_ = win::CreateCompatibleDC(reference);
            ownsAttributeDC_ = attributeDC_ ? 1 : 0;
        }
        else
        {
            attributeDC_ = reference;
        }
    }
    if (!attributeDC_)
        attributeDC_ = outputDC_;
}

// The last step of opening: saving has to wait until the kind and both DCs are settled.
win::HDC DrawingContext::Opened(Kind kind)
{
    kind_ = kind;
    SaveObjects();
    return outputDC_;
}

win::HDC DrawingContext::OpenWindowDC(win::HWND window, win::HDC attribute)
{
    // An open context is refused rather than replaced, since Reset would lose its DCs. When a
    // later step fails the kind is still kClosed, so opening can be tried again.
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    outputDC_ = win::GetDC(window);
    if (!outputDC_)
        return nullptr;
    // Kept because ReleaseDC needs the window as well as the DC.
    window_ = window;
    TakeCompatibleAttribute(attribute, Newer());
    return Opened(kWindow);
}

win::HDC DrawingContext::OpenMemoryDC(win::HDC reference, win::HDC attributeReference)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    outputDC_ = win::CreateCompatibleDC(reference);
    if (!outputDC_)
        return nullptr;
    // Older systems measure on the memory DC itself.
    const bool separate = attributeReference && attributeReference != reference && Newer();
    // The system version was already tested for separate, hence the plain true; a null reference
    // makes the memory DC its own attribute DC.
    TakeCompatibleAttribute(separate ? attributeReference : nullptr, true);
    return Opened(kMemory);
}

win::HDC DrawingContext::OpenMeasuringDC(win::HDC attribute)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    // A null reference gives a memory DC compatible with the screen. It is opened as kMemory so
    // that Release deletes it.
    outputDC_ = win::CreateCompatibleDC(nullptr);
    if (!outputDC_)
        return nullptr;
    TakeCompatibleAttribute(attribute, Newer());
    return Opened(kMemory);
}

win::HDC DrawingContext::OpenMetafileDC(const char* file, win::HDC reference)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    outputDC_ = win::CreateMetaFileA(file);
    if (!outputDC_)
        return nullptr;
    // A metafile DC only records and cannot answer queries such as text sizes, so it needs another
    // DC beside it. A given reference is borrowed; without one, a screen-compatible DC is made and
    // owned.
    if (reference)
    {
        attributeDC_ = reference;
    }
    else
    {
        // The screen DC serves only as the model for the new one and is released at once.
        const win::HDC screen = win::GetDC(nullptr);
        attributeDC_ = win::CreateCompatibleDC(screen);
        win::ReleaseDC(nullptr, screen);
        ownsAttributeDC_ = attributeDC_ ? 1 : 0;
    }
    if (!attributeDC_)
    {
        // CloseMetaFile ends the DC and returns a metafile handle, which must be deleted in turn.
        // Reset then drops the dead output DC.
        win::DeleteMetaFile(win::CloseMetaFile(outputDC_));
        Reset();
        return nullptr;
    }
    return Opened(kMetafile);
}

win::HDC DrawingContext::AttachDCPair(win::HDC output, win::HDC attribute)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    if (!output)
        return nullptr;
    outputDC_ = output;
    // The output stays the caller's, but on newer systems the attribute DC may be one created
    // here, which Release deletes.
    TakeCompatibleAttribute(attribute, Newer());
    return Opened(kBorrowedPair);
}

win::HDC DrawingContext::AttachDC(win::HDC dc)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    if (!dc)
        return nullptr;
    // One DC in both roles means that each state call reaches it just once.
    outputDC_ = attributeDC_ = dc;
    return Opened(kSingle);
}

win::HDC DrawingContext::OpenSurfaceDC(DirectDrawSurface* surface, win::HDC attribute)
{
    if (kind_ != kClosed)
        return nullptr;
    Reset();
    outputDC_ = surface ? surface->GetDC() : nullptr;
    if (!outputDC_)
        return nullptr;
    // Kept so that Release can hand the DC back to the surface it came from.
    surface_ = surface;
    TakeCompatibleAttribute(attribute, Newer());
    return Opened(kSurface);
}

// The caller owns the returned context. Its memory DC is modelled on this output DC; a separate
// attribute DC is made only when this context has one and the system is a newer one.
DrawingContext* DrawingContext::NewCompatible() const
{
    DrawingContext* context = new (std::nothrow) DrawingContext;
    if (context && !context->OpenMemoryDC(outputDC_, attributeDC_))
    {
        delete context;
        return nullptr;
    }
    return context;
}

void DrawingContext::Release()
{
    // The objects go back first, while both DCs are still alive.
    RestoreObjects();
    // A borrowed attribute DC is left to its owner, and one that is also the output DC is left to
    // the switch below.
    if (ownsAttributeDC_ && attributeDC_ && attributeDC_ != outputDC_)
        win::DeleteDC(attributeDC_);
    attributeDC_ = nullptr;
    ownsAttributeDC_ = 0;
    if (outputDC_)
    {
        switch (kind_)
        {
        case kWindow:
            win::ReleaseDC(window_, outputDC_);
            break;
        case kMemory:
            win::DeleteDC(outputDC_);
            break;
        case kSurface:
            if (surface_)
                surface_->ReleaseDC(outputDC_);
            break;
        // Attached DCs and metafile DCs end up here: their handle is dropped but not closed.
        default:
            break;
        }
    }
    outputDC_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    kind_ = kClosed;
}

void DrawingContext::SaveObjects()
{
    // The saved entries keep the nulls from Reset in this case, and PutBack passes over nulls.
    if (RecordsNoViewport())
        return;
    if (outputDC_)
        Remember(outputDC_, savedOutput_);
    if (SeparateAttribute())
        Remember(attributeDC_, savedAttribute_);
}

void DrawingContext::RestoreObjects()
{
    if (outputDC_ && !RecordsNoViewport())
        PutBack(outputDC_, savedOutput_);
    if (SeparateAttribute())
        PutBack(attributeDC_, savedAttribute_);
}

// State calls go to the output DC first when it is a DC of its own, then to
// the attribute DC, whose result is returned.
win::HGDIOBJ DrawingContext::SelectObject(win::HGDIOBJ object)
{
    // The test for a separate DC protects the result: selecting twice into the same DC would
    // return the new object as the previous one.
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SelectObject(outputDC_, object);
    return attributeDC_ ? win::SelectObject(attributeDC_, object) : nullptr;
}

win::COLORREF DrawingContext::SetTextColor(win::COLORREF colour)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetTextColor(outputDC_, colour);
    // Without an attribute DC, this and the other state calls return the value GDI itself uses for
    // failure.
    return attributeDC_ ? win::SetTextColor(attributeDC_, colour) : win::CLR_INVALID;
}

win::UINT DrawingContext::SetTextAlign(win::UINT alignment)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetTextAlign(outputDC_, alignment);
    return attributeDC_ ? win::SetTextAlign(attributeDC_, alignment) : win::GDI_ERROR_UINT;
}

int DrawingContext::SetROP2(int mode)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetROP2(outputDC_, mode);
    return attributeDC_ ? win::SetROP2(attributeDC_, mode) : 0;
}

int DrawingContext::SetPolyFillMode(int mode)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetPolyFillMode(outputDC_, mode);
    return attributeDC_ ? win::SetPolyFillMode(attributeDC_, mode) : 0;
}

int DrawingContext::SetBkMode(int mode)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetBkMode(outputDC_, mode);
    return attributeDC_ ? win::SetBkMode(attributeDC_, mode) : 0;
}

int DrawingContext::SetTextCharacterExtra(int extra)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetTextCharacterExtra(outputDC_, extra);
    return attributeDC_ ? win::SetTextCharacterExtra(attributeDC_, extra) : 0;
}

// A Windows metafile must not record map mode or viewport: those go to the
// attribute DC alone.
int DrawingContext::SetMapMode(int mode)
{
    if (outputDC_ && outputDC_ != attributeDC_ && !RecordsNoViewport())
        win::SetMapMode(outputDC_, mode);
    return attributeDC_ ? win::SetMapMode(attributeDC_, mode) : 0;
}

win::BOOL DrawingContext::SetWindowOrgEx(int x, int y, win::POINT* old)
{
    // Unlike the viewport, the window origin and extent are recorded in a metafile too: they
    // describe the picture's own coordinates, while whoever plays it sets the viewport. The old
    // value is taken from the attribute DC alone.
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetWindowOrgEx(outputDC_, x, y, nullptr);
    return attributeDC_ ? win::SetWindowOrgEx(attributeDC_, x, y, old) : 0;
}

win::BOOL DrawingContext::SetWindowExtEx(int width, int height, win::SIZE* old)
{
    if (outputDC_ && outputDC_ != attributeDC_)
        win::SetWindowExtEx(outputDC_, width, height, nullptr);
    return attributeDC_ ? win::SetWindowExtEx(attributeDC_, width, height, old) : 0;
}

win::BOOL DrawingContext::SetViewportOrgEx(int x, int y, win::POINT* old)
{
    if (outputDC_ && outputDC_ != attributeDC_ && !RecordsNoViewport())
        win::SetViewportOrgEx(outputDC_, x, y, nullptr);
    return attributeDC_ ? win::SetViewportOrgEx(attributeDC_, x, y, old) : 0;
}

win::BOOL DrawingContext::SetViewportExtEx(int width, int height, win::SIZE* old)
{
    if (outputDC_ && outputDC_ != attributeDC_ && !RecordsNoViewport())
        win::SetViewportExtEx(outputDC_, width, height, nullptr);
    return attributeDC_ ? win::SetViewportExtEx(attributeDC_, width, height, old) : 0;
}

void DrawingContext::MoveTo(int x, int y, win::POINT* old)
{
    // The current position matters only for drawing, so the attribute DC does not follow it.
    // Without an output DC, old is left unwritten.
    if (outputDC_)
        win::MoveToEx(outputDC_, x, y, old);
}

win::BOOL DrawingContext::LineTo(int x, int y)
{
    return outputDC_ ? win::LineTo(outputDC_, x, y) : 0;
}

win::BOOL DrawingContext::PatBlt(int x, int y, int width, int height, win::DWORD rop)
{
    return outputDC_ ? win::PatBlt(outputDC_, x, y, width, height, rop) : 0;
}

int DrawingContext::FillRect(const win::RECT* rect, win::HBRUSH brush)
{
    return outputDC_ && rect ? win::FillRect(outputDC_, rect, brush) : 0;
}

win::BOOL DrawingContext::TextOut(int x, int y, const char* text, int length)
{
    if (!outputDC_ || !attributeDC_ || !text || length < 0)
        return 0;
    // The spacing in force is read before drawing and, unless it is zero, set again on both DCs
    // afterwards, so the text call cannot leave them with another one.
    const int extra = win::GetTextCharacterExtra(attributeDC_);
    win::BOOL result;
    if (IsWideCharset(win::GetTextCharset(attributeDC_)) && !Newer())
        result = TextOutWide(x, y, text, length);
    else
        result = win::TextOutA(outputDC_, x, y, text, length);
    if (extra != 0)
        SetTextCharacterExtra(extra);
    return result;
}

win::BOOL DrawingContext::TextOutWide(int x, int y, const char* text, int length)
{
    if (!outputDC_ || !attributeDC_ || !text || length < 0)
        return 0;
    const WideText wide(attributeDC_, text, length);
    // Text that gives no UTF-16 units, including text of length 0, is drawn as bytes. The charset
    // came from the attribute DC, so both DCs must hold the same font, which SelectObject sees to.
    if (wide.count <= 0)
        return win::TextOutA(outputDC_, x, y, text, length);
    return win::TextOutW(outputDC_, x, y, wide.Units(), wide.count);
}

win::BOOL DrawingContext::GetTextExtent(const char* text, int length, win::SIZE* size)
{
    if (!attributeDC_ || !text || length < 0 || !size)
        return 0;
    // There is no test of the system version here, unlike in TextOut. Sizes come from the
    // attribute DC even when the drawing goes to a metafile.
    if (IsWideCharset(win::GetTextCharset(attributeDC_)))
        return GetTextExtentWide(text, length, size);
    return win::GetTextExtentPoint32A(attributeDC_, text, length, size);
}

win::BOOL DrawingContext::GetTextExtentWide(const char* text, int length, win::SIZE* size)
{
    if (!attributeDC_ || !text || length < 0 || !size)
        return 0;
    const WideText wide(attributeDC_, text, length);
    if (wide.count <= 0)
        return win::GetTextExtentPoint32A(attributeDC_, text, length, size);
    return win::GetTextExtentPoint32W(attributeDC_, wide.Units(), wide.count, size);
}

win::BOOL DrawingContext::LPtoDP(win::POINT* points, int count)
{
    // The points are converted in place.
    return attributeDC_ ? win::LPtoDP(attributeDC_, points, count) : 0;
}

win::HBITMAP DrawingContext::CreateCompatibleBitmap(int width, int height)
{
    // The caller owns the bitmap and has to delete it.
    return attributeDC_ ? win::CreateCompatibleBitmap(attributeDC_, width, height) : nullptr;
}

// Converts a length as the distance between the converted points (0,0) and (n,n), so that window
// and viewport origins cancel out. With 10 units to a pixel and a viewport origin of 50, 100 units
// become the points 50 and 60, giving 10. The length is set to 0 first, so a closed context or a
// failed conversion yields 0.
win::BOOL DrawingContext::DeviceLength(int n, bool toLogical, bool horizontal, int* length)
{
    win::POINT p[2] = {{0, 0}, {n, n}};
    *length = 0;
    if (!attributeDC_)
        return 0;
    const win::BOOL ok =
        toLogical ? win::DPtoLP(attributeDC_, p, 2) : win::LPtoDP(attributeDC_, p, 2);
    if (ok)
        *length = horizontal ? p[1].x - p[0].x : p[1].y - p[0].y;
    return ok;
}

int DrawingContext::DeviceToLogicalX(int pixels)
{
    // Needs no starting value, because DeviceLength writes the length on every path.
    int n;
    DeviceLength(pixels, true, true, &n);
    return n;
}

int DrawingContext::DeviceToLogicalY(int pixels)
{
    int n;
    DeviceLength(pixels, true, false, &n);
    return n;
}

int DrawingContext::LogicalToDeviceX(int units)
{
    int n;
    DeviceLength(units, false, true, &n);
    return n;
}

// The sign follows the mapping: where the y axis points up, as in MM_LOMETRIC, a positive number
// of units gives a negative number of pixels.
int DrawingContext::LogicalToDeviceY(int units)
{
    int n;
    DeviceLength(units, false, false, &n);
    return n;
}
