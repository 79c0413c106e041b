/*
 * Walks the template's bytes once from front to back, filling a Dialog with its size, caption and
 * controls. Small readers for words, double words and texts share one position and one success
 * flag, so fields must be read in template order, even those nobody keeps.
 */
#pragma once
// Reads the dialog templates the resource compiler makes (DLGTEMPLATEEX),
// for tests that check what the templates hold.
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_templates
{
using win::BYTE;

struct Control
{
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;
    // Stays 0 when the class is given by name; className is then set instead.
    std::uint16_t classOrdinal = 0;
    std::string className;
    std::string text;
};

struct Dialog
{
    int x = 0, cx = 0, cy = 0;
    std::string caption;
    std::vector<Control> controls;
};

// Reads a DLGTEMPLATEEX; false when the bytes end early.
inline bool ReadTemplate(const BYTE* b, size_t size, Dialog* d)
{
    size_t at = 0;
    bool ok = true;
    // Reads a little-endian word. Past the end it clears ok and returns 0, so callers can read on
    // and test ok later.
    auto w = [&]() -> unsigned {
        if (at + 2 > size)
        {
            ok = false;
            return 0;
        }
        const unsigned v = b[at] | (b[at + 1] << 8);
        at += 2;
        return v;
    };
    auto dw = [&]() -> std::uint32_t {
        // Read in its own statement because the operands of | have no fixed order, and the low
        // word comes first.
        const std::uint32_t lo = w();
        return lo | (static_cast<std::uint32_t>(w()) << 16);
    };
    // Text or ordinal; ordinals come back as "#n".
    auto text = [&]() -> std::string {
        std::string s;
        unsigned c = w();
        // The words 0xFFFF, 0x0080 come back as "#128".
        if (c == 0xFFFF)
            return "#" + std::to_string(w());
        for (; ok && c != 0; c = w())
            s += c < 0x100 ? static_cast<char>(c) : '?';
        return s;
    };
    // An extended template opens with version 1 and signature 0xFFFF; the older format is refused
    // here.
    if (w() != 1 || w() != 0xFFFF)
        return false;
    dw();
    dw();
    const std::uint32_t style = dw();
    const unsigned count = w();
    d->x = static_cast<std::int16_t>(w());
    w();
    d->cx = static_cast<std::int16_t>(w());
    d->cy = static_cast<std::int16_t>(w());
    text();
    text();
    d->caption = text();
    // The font fields exist only with DS_SETFONT; reading them otherwise would misplace the
    // controls.
    if (style & 0x40)
    {
        w();
        w();
        w();
        text();
    }
    for (unsigned i = 0; ok && i < count; ++i)
    {
        // Each control starts on a 4-byte boundary counted from b: 61 becomes 64, and 64 stays.
        at = (at + 3) & ~size_t{3};
        Control c;
        dw();
        dw();
        c.style = dw();
        c.x = static_cast<std::int16_t>(w());
        c.y = static_cast<std::int16_t>(w());
        c.cx = static_cast<std::int16_t>(w());
        c.cy = static_cast<std::int16_t>(w());
        c.id = dw();
        const std::string cls = text();
        if (cls.size() > 1 && cls[0] == '#')
            c.classOrdinal = static_cast<std::uint16_t>(std::stoi(cls.substr(1)));
        else
            c.className = cls;
        c.text = text();
        // Skips the control's creation data. The call to w() moves past the count before the count
        // is added.
        at += w();
        d->controls.push_back(c);
    }
    return ok;
}

} // namespace test_templates
