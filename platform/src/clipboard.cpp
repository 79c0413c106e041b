/*
 * Keeps one process-wide clipboard behind Win32-style calls and exchanges its contents with the
 * display's clipboard. Opening it imports what another program offers, calls in between read or
 * replace entries in a map keyed by format, and closing it offers changed contents to other
 * programs. A format can be stored, promised by an owner window and rendered on request, or
 * converted from the other text format and cached. One mutex guards the shared state and is
 * released before window messages are sent. The detail functions turn the same entries into the
 * byte streams other programs ask for.
 */
#include "clipboard_internal.h"
#include "png_chunks.h"

#include "win/codepage.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/window.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace win
{

namespace
{

// Registered formats are numbered from here by their index in Clipboard::registered, so the third
// name is 0xC002. Names are never removed from that list, which keeps the numbers valid for the
// life of the process.
constexpr UINT kFirstRegistered = 0xC000;
constexpr DWORD kDefaultLocale = 0x0409; // English (United States)

// What an HGLOBAL points to. The handle is the address of this object, not of the bytes, so
// callers reach those through GlobalLock.
struct GlobalBlock
{
    std::vector<unsigned char> bytes;
    int locks = 0;
};

// Contents of one format. A memory format owns its block; a picture format holds a GDI handle that
// FreeEntry releases, since the entry's own destructor does not. While promised is set, both are
// empty.
struct ClipboardEntry
{
    std::unique_ptr<GlobalBlock> memory;
    HGDIOBJ picture = nullptr; // CF_BITMAP, CF_ENHMETAFILE
    bool promised = false;     // delayed rendering
};

struct Clipboard
{
    std::recursive_mutex mutex;
    bool open = false;
    // openedBy has the clipboard open now; owner is the window that last emptied it and answers
    // for promised formats.
    HWND openedBy = nullptr;
    HWND owner = nullptr;
    // Set by changes made in this process and taken by CloseClipboard. An import leaves it alone,
    // so foreign contents are not offered back as this program's own.
    bool changed = false;
    // While this is not zero, SetClipboardData accepts that one format even with the clipboard
    // closed.
    UINT rendering = 0; // the format being rendered on request
    std::map<UINT, ClipboardEntry> formats;
    // Conversions made on request; they live until the contents change.
    std::map<UINT, std::unique_ptr<GlobalBlock>> synthesized;
    std::vector<std::string> registered; // index + kFirstRegistered
};

Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

GlobalBlock* BlockOf(HGLOBAL memory)
{
    return static_cast<GlobalBlock*>(memory);
}

bool IsPictureFormat(UINT format)
{
    return format == CF_BITMAP || format == CF_ENHMETAFILE;
}

// Releases a picture by the call that suits its kind. Clearing the handle makes a second call
// harmless.
void FreeEntry(UINT format, ClipboardEntry& e)
{
    if (e.picture == nullptr)
        return;
    if (format == CF_ENHMETAFILE)
        DeleteEnhMetaFile(e.picture);
    else
        DeleteObject(e.picture);
    e.picture = nullptr;
}

// Pictures are released first, because dropping the map entries would lose their handles. Cached
// conversions go too, as their source is gone; pointers GetClipboardData gave out are invalid
// afterwards.
void ClearAll(Clipboard& c)
{
    for (auto& [format, e] : c.formats)
        FreeEntry(format, e);
    c.formats.clear();
    c.synthesized.clear();
}

// The ANSI code page of a locale, by its primary language.
UINT CodePageOfLocale(DWORD lcid)
{
    // The low ten bits of a language id are the primary language: 0x0411 gives 0x11, Japanese, and
    // code page 932. Chinese needs the whole id, as 0x0404 uses Traditional characters (950) and
    // 0x0804 Simplified ones (936).
    const WORD lang = static_cast<WORD>(lcid & 0xFFFF);
    switch (lang & 0x3FF)
    {
    case 0x11: return 932;
    case 0x04: return (lang == 0x0404 || lang == 0x0C04 || lang == 0x1404) ? 950 : 936;
    case 0x12: return 949;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: return 1251;
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x0D: return 1255;
    case 0x01: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2A: return 1258;
    case 0x1E: return 874;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: return 1250;
    default: return 1252;
    }
}

const ClipboardEntry* Present(Clipboard& c, UINT format)
{
    auto it = c.formats.find(format);
    return it == c.formats.end() ? nullptr : &it->second;
}

bool HasText(Clipboard& c)
{
    return Present(c, CF_TEXT) != nullptr || Present(c, CF_UNICODETEXT) != nullptr;
}

std::unique_ptr<GlobalBlock> NewBlock(const void* data, size_t size)
{
    auto b = std::make_unique<GlobalBlock>();
    b->bytes.assign(static_cast<const unsigned char*>(data),
                    static_cast<const unsigned char*>(data) + size);
    return b;
}

// The bytes of a memory format up to its terminating zero (of `unit` bytes).
std::vector<unsigned char> TextBytes(const GlobalBlock* b, size_t unit)
{
    std::vector<unsigned char> out;
    if (b == nullptr)
        return out;
    // Steps in whole units, so a zero byte inside a UTF-16 unit does not end the text: 41 00 00 00
    // with unit 2 yields 41 00. An odd byte at the end is left out, and a block without a
    // terminator is read to its end.
    for (size_t i = 0; i + unit <= b->bytes.size(); i += unit)
    {
        bool zero = true;
        for (size_t k = 0; k < unit; ++k)
            zero = zero && b->bytes[i + k] == 0;
        if (zero)
            break;
        out.insert(out.end(), b->bytes.begin() + static_cast<long>(i),
                   b->bytes.begin() + static_cast<long>(i + unit));
    }
    return out;
}

// Decides the code page for text conversions. A CF_LOCALE entry that is only promised or shorter
// than four bytes counts as none.
DWORD LocaleOf(Clipboard& c)
{
    const ClipboardEntry* e = Present(c, CF_LOCALE);
    if (e != nullptr && e->memory != nullptr && e->memory->bytes.size() >= 4)
    {
        DWORD lcid;
        std::memcpy(&lcid, e->memory->bytes.data(), 4);
        return lcid;
    }
    return kDefaultLocale;
}

// A text format made from the other one, or the locale; null when it cannot be.
GlobalBlock* Synthesize(Clipboard& c, UINT format)
{
    // The cache owns the block the caller is handed, and repeated requests get the same pointer.
    auto cached = c.synthesized.find(format);
    if (cached != c.synthesized.end())
        return cached->second.get();
    std::unique_ptr<GlobalBlock> made;
    const UINT codePage = CodePageOfLocale(LocaleOf(c));
    if (format == CF_UNICODETEXT)
    {
        const ClipboardEntry* text = Present(c, CF_TEXT);
        if (text == nullptr || text->memory == nullptr)
            return nullptr;
        const std::vector<unsigned char> bytes = TextBytes(text->memory.get(), 1);
        // The first call measures and the second converts. The length is passed explicitly, so the
        // count leaves out the terminator, which is added afterwards: "Hi" gives n = 2 and a block
        // of three units, six bytes. Empty text skips both calls, because MultiByteToWideChar
        // treats a zero length as an error.
        const int n = bytes.empty() ? 0
                                    : MultiByteToWideChar(codePage, 0,
                                                          reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<int>(bytes.size()), nullptr, 0);
        std::u16string wide(static_cast<size_t>(n), u'\0');
        if (n > 0)
            MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size()), wide.data(), n);
        wide.push_back(u'\0');
        made = NewBlock(wide.data(), wide.size() * sizeof(char16_t));
    }
    else if (format == CF_TEXT)
    {
        const ClipboardEntry* text = Present(c, CF_UNICODETEXT);
        if (text == nullptr || text->memory == nullptr)
            return nullptr;
        const std::vector<unsigned char> units = TextBytes(text->memory.get(), 2);
        std::u16string wide(units.size() / 2, u'\0');
        std::memcpy(wide.data(), units.data(), wide.size() * 2);
        // Measured and converted the same way; characters the code page lacks come out as '?'.
        const int n = wide.empty() ? 0
                                   : WideCharToMultiByte(codePage, 0, wide.data(),
                                                         static_cast<int>(wide.size()), nullptr, 0,
                                                         "?", nullptr);
        std::string bytes(static_cast<size_t>(n), '\0');
        if (n > 0)
            WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                bytes.data(), n, "?", nullptr);
        made = NewBlock(bytes.c_str(), bytes.size() + 1);
    }
    else if (format == CF_LOCALE)
    {
        if (!HasText(c))
            return nullptr;
        // The same locale LocaleOf falls back on, so it matches the code page used when no
        // CF_LOCALE is stored.
        const DWORD lcid = kDefaultLocale;
        made = NewBlock(&lcid, sizeof lcid);
    }
    if (made == nullptr)
        return nullptr;
    GlobalBlock* raw = made.get();
    c.synthesized[format] = std::move(made);
    return raw;
}

// Judges by presence alone, without converting anything. It does not look whether the format
// itself is stored, so callers check that first.
bool CanSynthesize(Clipboard& c, UINT format)
{
    if (format == CF_TEXT)
        return Present(c, CF_UNICODETEXT) != nullptr;
    if (format == CF_UNICODETEXT)
        return Present(c, CF_TEXT) != nullptr;
    if (format == CF_LOCALE)
        return HasText(c);
    return false;
}

} // namespace

// The flags are ignored and the memory is zero-filled whatever they say. A size of 0 gets one
// byte, so GlobalLock has a real address to return.
HGLOBAL GlobalAlloc(UINT, std::size_t size)
{
    auto* block = new (std::nothrow) GlobalBlock;
    if (!block)
        return nullptr;
    block->bytes.assign(size ? size : 1, 0);
    return block;
}

void* GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = BlockOf(memory);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

// TRUE means still locked, so the unlock that brings the count to zero returns FALSE, as does one
// without a lock.
BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = BlockOf(memory);
    if (!block || block->locks == 0)
        return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL memory)
{
    GlobalBlock* block = BlockOf(memory);
    return block ? block->bytes.size() : 0;
}

// For blocks the caller still owns. One that SetClipboardData took over belongs to the clipboard
// and would be freed twice.
HGLOBAL GlobalFree(HGLOBAL memory)
{
    delete BlockOf(memory);
    return nullptr;
}

namespace
{

// Serving other programs reads only this process's own contents.
thread_local bool tServing = false;

// The caller holds the mutex. Names match without regard to case, so another spelling gets the
// first one's number. The result is 0, which is no format, for an empty name, one over 255 bytes,
// or a full table: the 0x3FFF names run from 0xC000 to 0xFFFE.
UINT RegisteredFormatLocked(Clipboard& c, const std::string& name)
{
    for (size_t i = 0; i < c.registered.size(); ++i)
        if (strcasecmp(c.registered[i].c_str(), name.c_str()) == 0)
            return kFirstRegistered + static_cast<UINT>(i);
    if (name.empty() || name.size() > 255 || c.registered.size() >= 0x3FFF)
        return 0;
    c.registered.push_back(name);
    return kFirstRegistered + static_cast<UINT>(c.registered.size() - 1);
}

std::u16string WideOfUtf8(const std::string& utf8)
{
    // Broken UTF-8 comes out with U+FFFD in place of the bad bytes.
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                     static_cast<int>(utf8.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            n);
    wide.push_back(u'\0');
    return wide;
}

// What another program put on the display's clipboard replaces the contents.
void ImportFromDisplay(Clipboard& c)
{
    constexpr size_t kMaxBytes = 4 << 20;
    detail::ForeignClipboard foreign;
    // Returning here keeps the present contents, either because another program is being served
    // from them or because the display brings nothing in.
    if (tServing || !detail::ReadDisplayClipboard(&foreign))
        return;
    // Text over 4 MiB is dropped whole rather than cut; the other formats are still taken.
    if (foreign.utf8.size() > kMaxBytes)
        foreign.hasText = false;
    // From here on the old contents are gone, even if none of the new formats can be used. No
    // window of this process stands behind imported data, so there is no owner.
    ClearAll(c);
    c.owner = nullptr;
    if (foreign.hasText)
    {
        const std::u16string wide = WideOfUtf8(foreign.utf8);
        c.formats[CF_UNICODETEXT].memory = NewBlock(wide.data(), wide.size() * sizeof(char16_t));
    }
    // A format number of 0 means the name was refused. The name is registered before the size is
    // checked, so data too large to keep still leaves its name in the table.
    for (const auto& [name, bytes] : foreign.registered)
        if (const UINT format = RegisteredFormatLocked(c, name); format && bytes.size() <= kMaxBytes)
            c.formats[format].memory = NewBlock(bytes.data(), bytes.size());
    if (!foreign.png.empty())
    {
        const std::vector<std::uint8_t> dib = detail::DibOfPng(foreign.png);
        if (!dib.empty())
            c.formats[CF_DIB].memory = NewBlock(dib.data(), dib.size());
    }
}

} // namespace

// Fails while the clipboard is open for a different window. Opening it again for the same one
// succeeds but is not counted, so a single CloseClipboard ends it.
BOOL OpenClipboard(HWND owner)
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    if (c.open && c.openedBy != owner)
        return FALSE;
    const bool first = !c.open;
    c.open = true;
    c.openedBy = owner;
    // Only the call that really opens imports; a repeated one would replace data set in between.
    if (first)
        ImportFromDisplay(c);
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& c = TheClipboard();
    bool offer = false;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open)
            return FALSE;
        c.open = false;
        c.openedBy = nullptr;
        // The flag is taken and cleared under the lock but acted on after it is released, so other
        // threads do not wait for the display.
        offer = c.changed;
        c.changed = false;
    }
    if (offer)
        detail::OfferClipboardToDisplay();
    return TRUE;
}

// Makes the window that opened the clipboard its owner. Promises need this step first, since
// SetClipboardData refuses them without an owner.
BOOL EmptyClipboard()
{
    Clipboard& c = TheClipboard();
    HWND previous = nullptr;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open)
            return FALSE;
        previous = c.owner;
        ClearAll(c);
        c.owner = c.openedBy;
        c.changed = true;
    }
    // Sent after the lock is released, so a handler waiting on another thread's clipboard call
    // does not deadlock. A window that empties its own contents gets the message too.
    if (previous != nullptr && IsWindow(previous))
        SendMessage(previous, WM_DESTROYCLIPBOARD, 0, 0);
    return TRUE;
}

// Takes over the handle it accepts, which the caller must not free afterwards. It works with the
// clipboard open, or closed for the one format GetClipboardData is having rendered. A promise
// returns null just as a failure does.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory)
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open && c.rendering != format)
        return nullptr;
    if (format == 0)
        return nullptr;
    ClipboardEntry& e = c.formats[format];
    if (memory == nullptr)
    {
        // A promise: the owner renders the format when it is asked for.
        if (c.owner == nullptr)
        {
            c.formats.erase(format);
            return nullptr;
        }
        // The promise replaces whatever was stored, so both kinds of contents are released before
        // the flag is set.
        FreeEntry(format, e);
        e.memory.reset();
        e.promised = true;
        c.changed = true;
        return nullptr;
    }
    if (IsPictureFormat(format))
    {
        // Setting the same handle again must not delete the object that is then kept.
        if (e.picture != memory)
            FreeEntry(format, e);
        e.picture = static_cast<HGDIOBJ>(memory);
        e.memory.reset();
    }
    else if (e.memory.get() != memory)
    {
        // Frees the old block and owns the new one. The same block set twice does not get here,
        // since reset would free it and keep a dangling pointer.
        e.memory.reset(BlockOf(memory));
    }
    e.promised = false;
    // Conversions may stem from the data just replaced, so they are made anew on the next request.
    c.synthesized.clear();
    c.changed = true;
    return memory;
}

// The result stays the clipboard's: the caller reads it and must not free it. A stored format is
// returned at once, a missing one is converted where possible, and a promised one is rendered by
// its owner first.
HGLOBAL GetClipboardData(UINT format)
{
    Clipboard& c = TheClipboard();
    HWND renderer = nullptr;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open)
            return nullptr;
        const auto it = c.formats.find(format);
        if (it == c.formats.end())
            return CanSynthesize(c, format) ? Synthesize(c, format) : nullptr;
        if (!it->second.promised)
            return IsPictureFormat(format) ? static_cast<HGLOBAL>(it->second.picture)
                                           : it->second.memory.get();
        renderer = c.owner;
        // Lets the owner answer with SetClipboardData without opening the clipboard. The lock ends
        // with this block, before the owner's handler runs.
        c.rendering = format;
    }
    // Asked for a promised format: its owner renders it now.
    if (renderer != nullptr && IsWindow(renderer))
        SendMessage(renderer, WM_RENDERFORMAT, format, 0);
    std::lock_guard lock(c.mutex);
    c.rendering = 0;
    // Looked up again, because the map may have changed while the lock was free. A promise still
    // not kept yields null.
    const auto it = c.formats.find(format);
    if (it == c.formats.end() || it->second.promised)
        return nullptr;
    return IsPictureFormat(format) ? static_cast<HGLOBAL>(it->second.picture)
                                   : it->second.memory.get();
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    return (c.formats.count(format) != 0 || CanSynthesize(c, format)) ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format)
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    // Rebuilt on each call, so the position is found from the format number alone. Stored formats
    // come first in numeric order, then those that can be converted: with only CF_UNICODETEXT
    // stored, the walk gives 13, 1, 16 and then 0.
    std::vector<UINT> all;
    for (const auto& [f, e] : c.formats)
        all.push_back(f);
    for (UINT extra : {CF_TEXT, CF_UNICODETEXT, CF_LOCALE})
    {
        if (c.formats.count(extra) == 0 && CanSynthesize(c, extra))
            all.push_back(extra);
    }
    if (format == 0)
        return all.empty() ? 0 : all.front();
    auto it = std::find(all.begin(), all.end(), format);
    // 0 ends the walk after the last format, and also answers a format that is not in the list.
    return (it == all.end() || it + 1 == all.end()) ? 0 : *(it + 1);
}

// Walks the enumeration as a caller would, so formats that can be converted are counted too. The
// lock is taken for each step, not for the whole walk.
int CountClipboardFormats()
{
    int n = 0;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f))
        ++n;
    return n;
}

HWND GetClipboardOwner()
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    return c.owner;
}

// Keeps the rules of RegisteredFormatLocked and also refuses null: a known name in any mix of case
// returns its existing number.
UINT RegisterClipboardFormat(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) > 255)
        return 0;
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    for (size_t i = 0; i < c.registered.size(); ++i)
    {
        if (strcasecmp(c.registered[i].c_str(), name) == 0)
            return kFirstRegistered + static_cast<UINT>(i);
    }
    if (c.registered.size() >= 0x3FFF)
        return 0;
    c.registered.emplace_back(name);
    return kFirstRegistered + static_cast<UINT>(c.registered.size() - 1);
}

int GetClipboardFormatName(UINT format, char* buffer, int size)
{
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    if (buffer == nullptr || size <= 0 || format < kFirstRegistered ||
        format - kFirstRegistered >= c.registered.size())
        return 0;
    const std::string& name = c.registered[format - kFirstRegistered];
    // One byte is kept for the terminator and a longer name is cut: "Rich Text Format" with size 5
    // gives "Rich" and returns 4.
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

namespace detail
{

// Has to run while the window can still handle messages. Data already stored outlives its owner;
// only unkept promises go.
void ClipboardOwnerDestroyed(HWND hwnd)
{
    Clipboard& c = TheClipboard();
    bool promises = false;
    {
        std::lock_guard lock(c.mutex);
        if (c.owner != hwnd)
            return;
        for (const auto& [f, e] : c.formats)
            promises = promises || e.promised;
    }
    if (promises)
        SendMessage(hwnd, WM_RENDERALLFORMATS, 0, 0);
    std::lock_guard lock(c.mutex);
    // Promises nobody kept are withdrawn with their owner.
    for (auto it = c.formats.begin(); it != c.formats.end();)
        it = it->second.promised ? c.formats.erase(it) : std::next(it);
    // Checked once more, because another window may have become the owner while the lock was free.
    if (c.owner == hwnd)
        c.owner = nullptr;
}

// Names what ClipboardBytesFor can be asked for. Promised formats are listed like stored ones, and
// nothing is rendered or converted yet.
std::vector<std::string> ClipboardTargets()
{
    std::vector<std::string> targets;
    Clipboard& c = TheClipboard();
    std::lock_guard lock(c.mutex);
    if (HasText(c))
        targets.insert(targets.end(), {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"});
    // Each of the three picture formats has a way to PNG, but only a metafile still has the shapes
    // for SVG.
    if (c.formats.count(CF_DIB) || c.formats.count(CF_BITMAP) || c.formats.count(CF_ENHMETAFILE))
        targets.push_back("image/png");
    if (c.formats.count(CF_ENHMETAFILE))
        targets.push_back("image/svg+xml");
    for (const auto& [f, e] : c.formats)
    {
        if (f >= kFirstRegistered && f - kFirstRegistered < c.registered.size())
        {
            // Rich text is offered under two names: the private one, and "text/rtf", which other
            // programs know.
            targets.push_back("application/x-velmora-" + c.registered[f - kFirstRegistered]);
            if (strcasecmp(c.registered[f - kFirstRegistered].c_str(), kRichTextFormatName) == 0)
                targets.push_back("text/rtf");
        }
    }
    return targets;
}

namespace
{

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A picture written by the drawing layer to a private temporary file.
bool PictureBytes(HGDIOBJ picture, UINT format, bool svg, std::vector<std::uint8_t>* bytes)
{
    // mkstemp fills in the X characters and creates the file, so the name is taken before a writer
    // uses it. The descriptor is closed at once because the writers want a path.
    char path[] = "/tmp/velmora-clip-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    bool ok = false;
    if (format == CF_ENHMETAFILE)
        ok = svg ? WriteEnhMetaFileSvg(picture, path) != FALSE
                 : WriteEnhMetaFilePng(picture, path) != FALSE;
    else if (format == CF_BITMAP && !svg)
        ok = test::WritePng(test::BitmapPixels(picture), path);
    // Read only after a successful write, and removed either way. A bitmap asked for as SVG leaves
    // ok false.
    ok = ok && ReadFile(path, bytes);
    std::remove(path);
    return ok;
}

// A packed DIB (CF_DIB: header, colour table, rows) as a bitmap; null when
// the block is shorter than its header says or holds a kind not read here.
HBITMAP BitmapOfPackedDib(const std::vector<unsigned char>& block)
{
    constexpr long long kMaxPixels = 1LL << 26;
    BITMAPINFOHEADER h;
    if (block.size() < sizeof h)
        return nullptr;
    std::memcpy(&h, block.data(), sizeof h);
    const int bpp = h.biBitCount;
    // The height is negative when rows run top-down, so its size is taken in 64 bits, where even
    // the lowest 32-bit value has an absolute one. The pixel limit below is tested by division, so
    // no product can overflow.
    const long long width = h.biWidth, height = std::llabs(static_cast<long long>(h.biHeight));
    if (h.biSize < sizeof h || h.biSize > block.size() || width <= 0 || height == 0 ||
        width > kMaxPixels / height || h.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    if (bpp <= 8 && h.biClrUsed > (1u << bpp))
        return nullptr;
    // Zero in biClrUsed means a full palette: 256 entries at 8 bits, or 1024 bytes.
    const size_t colors = bpp <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : (1u << bpp)) : 0;
    const size_t table = colors * sizeof(RGBQUAD);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
    // bytes.
    const size_t stride = static_cast<size_t>(((width * bpp + 31) / 32) * 4);
    // Tested by subtraction and division, so large header values cannot wrap a sum. biSize is
    // already known to fit in the block.
    const size_t rest = block.size() - h.biSize;
    if (rest < table || (rest - table) / stride < static_cast<size_t>(height))
        return nullptr;
    // The reader takes a plain header with the colour table right behind it.
    std::vector<unsigned char> info(sizeof h + std::max(table, sizeof(RGBQUAD)));
    // Kept before biSize is overwritten, since a longer header moves the table and the pixels
    // further back in the block.
    const size_t headerSize = h.biSize;
    h.biSize = sizeof h;
    std::memcpy(info.data(), &h, sizeof h);
    if (table > 0)
        std::memcpy(info.data() + sizeof h, block.data() + headerSize, table);
    return CreateDIBitmap(nullptr, &h, CBM_INIT, block.data() + headerSize + table,
                          reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
}

} // namespace

std::vector<std::uint8_t> DibOfPng(const std::vector<std::uint8_t>& png)
{
    constexpr std::uint32_t kMaxSide = 16384;
    constexpr std::uint64_t kMaxPixels = 1ull << 25;
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header chunk comes first: its size is checked before decoding.
    if (png.size() < 33 || std::memcmp(png.data(), kSignature, 8) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return {};
    // The 33 bytes required above are the signature (8) and a whole IHDR chunk (25), so these
    // reads stay inside. Width is at 16 and height at 20, most significant byte first.
    auto be32 = [&](std::size_t at)
    {
        return static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 |
               png[at + 3];
    };
    const std::uint32_t w = be32(16), h = be32(20);
    // The area is limited as well as the sides: 16384 by 16384 passes the sides but has 2^28
    // pixels, over the 2^25 allowed.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<std::uint64_t>(w) * h > kMaxPixels || !PngChunksWithin(png.data(), png.size()))
        return {};
    struct Reader
    {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    } reader{&png, 0};
    auto read = [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t
    {
        auto* r = static_cast<Reader*>(closure);
        // cairo expects the full length or an error, so a short rest fails. The subtraction cannot
        // wrap, as the position never passes the end.
        if (r->bytes->size() - r->at < length)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    std::vector<std::uint8_t> dib;
    // The decoded size has to agree with the header, because the buffer and the loops below go by
    // w and h.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        static_cast<std::uint32_t>(cairo_image_surface_get_width(s)) == w &&
        static_cast<std::uint32_t>(cairo_image_surface_get_height(s)) == h)
    {
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        // The zero fill also sets the header fields not written below, where 0 means uncompressed,
        // and the unused fourth byte of each pixel.
        dib.assign(40 + static_cast<std::size_t>(w) * h * 4, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(0, 40);
        put32(4, w);
        put32(8, h);
        dib[12] = 1;
        dib[14] = 32;
        for (std::uint32_t y = 0; y < h; ++y)
        {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            // Rows go bottom-up; transparent parts show white.
            std::uint8_t* out = dib.data() + 40 + static_cast<std::size_t>(h - 1 - y) * w * 4;
            for (std::uint32_t x = 0; x < w; ++x)
            {
                const std::uint32_t v = row[x];
                // Without an alpha format the top byte has no meaning, so the pixel counts as
                // opaque.
                const std::uint32_t a = alpha ? v >> 24 : 255;
                for (int c = 0; c < 3; ++c)
                {
                    // Premultiplied colour over white.
                    const std::uint32_t channel = (v >> (8 * c)) & 0xFF;
                    // A premultiplied channel is at most its alpha, so the sum stays within 255:
                    // half-transparent black (a = 128, channel 0) becomes 127, and full
                    // transparency becomes 255.
                    out[4 * x + c] = static_cast<std::uint8_t>(channel + (255 - a));
                }
            }
        }
    }
    cairo_surface_destroy(s);
    return dib;
}

// Reads through the ordinary calls, so promised formats are rendered on request, and it fails
// while a window has the clipboard open.
bool ClipboardBytesFor(const std::string& target, std::vector<std::uint8_t>* bytes)
{
    Clipboard& c = TheClipboard();
    // Keeps OpenClipboard from importing while this thread answers a request. Done resets the flag
    // on every return.
    tServing = true;
    struct Done
    {
        ~Done() { tServing = false; }
    } done;
    if (target == "UTF8_STRING" || target == "STRING" || target == "TEXT" ||
        target == "text/plain;charset=utf-8")
    {
        if (!OpenClipboard(nullptr))
            return false;
        std::vector<unsigned char> units;
        // Copied before CloseClipboard, because the block belongs to the clipboard. Without text
        // the answer is empty, not a failure.
        if (HGLOBAL h = GetClipboardData(CF_UNICODETEXT))
            units = TextBytes(BlockOf(h), 2);
        CloseClipboard();
        std::u16string wide(units.size() / 2, u'\0');
        std::memcpy(wide.data(), units.data(), wide.size() * 2);
        if (target == "STRING")
        {
            // STRING is Latin-1: characters beyond it become '?'.
            bytes->clear();
            // Goes by UTF-16 units, so a character stored as a surrogate pair becomes two '?'.
            for (char16_t u : wide)
                bytes->push_back(u <= 0xFF ? static_cast<std::uint8_t>(u) : '?');
            return true;
        }
        const int n = wide.empty() ? 0
                                   : WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                                         static_cast<int>(wide.size()), nullptr, 0,
                                                         nullptr, nullptr);
        bytes->assign(static_cast<size_t>(std::max(n, 0)), 0);
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                reinterpret_cast<char*>(bytes->data()), n, nullptr, nullptr);
        return true;
    }
    if (target == "image/png" || target == "image/svg+xml")
    {
        const bool svg = target == "image/svg+xml";
        if (!OpenClipboard(nullptr))
            return false;
        bool ok = false;
        // Sources are tried in turn: metafile, bitmap, then packed DIB. SVG has only the first.
        HGDIOBJ emf = static_cast<HGDIOBJ>(GetClipboardData(CF_ENHMETAFILE));
        if (emf != nullptr)
            ok = PictureBytes(emf, CF_ENHMETAFILE, svg, bytes);
        if (!ok && !svg)
        {
            if (HGDIOBJ bitmap = static_cast<HGDIOBJ>(GetClipboardData(CF_BITMAP)))
                ok = PictureBytes(bitmap, CF_BITMAP, false, bytes);
        }
        if (!ok && !svg)
        {
            const GlobalBlock* dib = BlockOf(GetClipboardData(CF_DIB));
            if (HBITMAP bitmap = dib != nullptr ? BitmapOfPackedDib(dib->bytes) : nullptr)
            {
                ok = test::EncodePng(test::BitmapPixels(bitmap), bytes);
                // This bitmap was made here; handles from GetClipboardData stay the clipboard's.
                DeleteObject(bitmap);
            }
        }
        CloseClipboard();
        return ok;
    }
    const std::string prefix = "application/x-velmora-";
    const bool rtf = target == "text/rtf";
    if (rtf || target.compare(0, prefix.size(), prefix) == 0)
    {
        const std::string name = rtf ? std::string(kRichTextFormatName) : target.substr(prefix.size());
        UINT format = 0;
        {
            // Only looks the name up, so a request from outside adds none to the table. The lock
            // ends before GetClipboardData, which may message the owner.
            std::lock_guard lock(c.mutex);
            for (size_t i = 0; i < c.registered.size(); ++i)
            {
                if (strcasecmp(c.registered[i].c_str(), name.c_str()) == 0)
                    format = kFirstRegistered + static_cast<UINT>(i);
            }
        }
        if (format == 0 || !OpenClipboard(nullptr))
            return false;
        GlobalBlock* b = BlockOf(GetClipboardData(format));
        // The whole block is copied without looking for a terminator, since a registered format
        // may hold any bytes.
        if (b != nullptr)
            bytes->assign(b->bytes.begin(), b->bytes.end());
        CloseClipboard();
        return b != nullptr;
    }
    return false;
}

} // namespace detail
} // namespace win
