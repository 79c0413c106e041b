#pragma once
// The pair of device contexts every picture of the score is made through:
// the output DC that receives lines, glyphs and fills, and the attribute
// DC that text is measured on and whose mapping, font, colours and modes
// always agree with the output DC.
#include "win/gdi.h"

#include <cstdint>

// What a drawing context needs of an off-screen DirectDraw surface.
struct DirectDrawSurface
{
    virtual ~DirectDrawSurface() = default;
    // The surface's DC, or null when it cannot be had.
    virtual win::HDC GetDC() = 0;
    virtual void ReleaseDC(win::HDC dc) = 0;
};

// Charsets whose text goes through UTF-16.
bool IsWideCharset(int charset);

class DrawingContext
{
  public:
    enum Kind : std::uint32_t
    {
        kClosed = 0,
        kWindow = 1,
        kMemory = 2,
        kMetafile = 3,
        kUnopened = 4,
        kBorrowedPair = 5,
        kSingle = 6,
        kSurface = 7,
    };

    DrawingContext() { Reset(); }
    ~DrawingContext() { Release(); }
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    // Trades every field with the other context (a view's context is put
    // aside while another one draws in its place).
    void Exchange(DrawingContext& other);

    void Reset();
    win::HDC OpenWindowDC(win::HWND window, win::HDC attribute);
    win::HDC OpenMemoryDC(win::HDC reference, win::HDC attributeReference);
    // For a view that shows nothing: a memory DC of the screen's resolution,
    // paired with the attribute DC as a window DC would be; no pixels behind it.
    win::HDC OpenMeasuringDC(win::HDC attribute);
    win::HDC OpenMetafileDC(const char* file, win::HDC reference);
    win::HDC AttachDCPair(win::HDC output, win::HDC attribute);
    win::HDC AttachDC(win::HDC dc);
    win::HDC OpenSurfaceDC(DirectDrawSurface* surface, win::HDC attribute);
    // A new heap context on a memory DC compatible with this one; null on
    // failure. The caller deletes it.
    DrawingContext* NewCompatible() const;
    void Release();
    void SaveObjects();
    void RestoreObjects();

    win::HGDIOBJ SelectObject(win::HGDIOBJ object);
    win::COLORREF SetTextColor(win::COLORREF colour);
    win::UINT SetTextAlign(win::UINT alignment);
    int SetROP2(int mode);
    int SetPolyFillMode(int mode);
    int SetBkMode(int mode);
    int SetTextCharacterExtra(int extra);
    int SetMapMode(int mode);
    win::BOOL SetWindowOrgEx(int x, int y, win::POINT* old);
    win::BOOL SetWindowExtEx(int width, int height, win::SIZE* old);
    win::BOOL SetViewportOrgEx(int x, int y, win::POINT* old);
    win::BOOL SetViewportExtEx(int width, int height, win::SIZE* old);

    void MoveTo(int x, int y, win::POINT* old);
    win::BOOL LineTo(int x, int y);
    win::BOOL PatBlt(int x, int y, int width, int height, win::DWORD rop);
    int FillRect(const win::RECT* rect, win::HBRUSH brush);
    win::BOOL TextOut(int x, int y, const char* text, int length);
    win::BOOL TextOutWide(int x, int y, const char* text, int length);
    win::BOOL GetTextExtent(const char* text, int length, win::SIZE* size);
    win::BOOL GetTextExtentWide(const char* text, int length, win::SIZE* size);
    win::BOOL LPtoDP(win::POINT* points, int count);
    win::HBITMAP CreateCompatibleBitmap(int width, int height);
    int DeviceToLogicalX(int pixels);
    int DeviceToLogicalY(int pixels);
    int LogicalToDeviceX(int units);
    int LogicalToDeviceY(int units);

    Kind kind() const { return static_cast<Kind>(kind_); }
    bool IsOpen() const { return kind_ != kClosed; }
    win::HDC outputDC() const { return outputDC_; }
    win::HDC attributeDC() const { return attributeDC_; }
    bool OwnsAttributeDC() const { return ownsAttributeDC_ != 0; }
    win::HWND window() const { return window_; }
    DirectDrawSurface* surface() const { return surface_; }

  private:
    static constexpr int kSavedObjects = 4;

    bool SeparateAttribute() const { return attributeDC_ && attributeDC_ != outputDC_; }
    bool RecordsNoViewport() const { return kind_ == kMetafile || kind_ == kUnopened; }
    // Sets the attribute DC from the reference the open call was given.
    void TakeCompatibleAttribute(win::HDC reference, bool newer);
    win::HDC Opened(Kind kind);
    win::BOOL DeviceLength(int n, bool toLogical, bool horizontal, int* length);

    char guard1_[8];
    std::uint32_t kind_;
    std::uint32_t ownsAttributeDC_;
    win::HDC outputDC_;
    win::HDC attributeDC_;
    win::HWND window_;
    DirectDrawSurface* surface_;
    win::HGDIOBJ savedOutput_[kSavedObjects];
    win::HGDIOBJ savedAttribute_[kSavedObjects];
    char guard2_[8];
};
