#include "win/clipboard.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace win
{

namespace
{

struct GlobalBlock
{
    std::vector<unsigned char> bytes;
    int locks = 0;
};

struct Clipboard
{
    std::mutex mutex;
    bool open = false;
    HWND owner = nullptr;
    // The clipboard owns the blocks handed to it.
    std::map<UINT, std::unique_ptr<GlobalBlock>> formats;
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

} // namespace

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

HGLOBAL GlobalFree(HGLOBAL memory)
{
    delete BlockOf(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND owner)
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.open && c.owner != owner)
        return FALSE;
    c.open = true;
    c.owner = owner;
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open)
        return FALSE;
    c.open = false;
    c.owner = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open)
        return FALSE;
    c.formats.clear();
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL memory)
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open || !memory)
        return nullptr;
    std::unique_ptr<GlobalBlock>& slot = c.formats[format];
    if (slot.get() != memory)
        slot.reset(BlockOf(memory));
    return memory;
}

HGLOBAL GetClipboardData(UINT format)
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open)
        return nullptr;
    const auto it = c.formats.find(format);
    return it == c.formats.end() ? nullptr : it->second.get();
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.formats.count(format) ? TRUE : FALSE;
}

} // namespace win
