/*
 * Helpers the MIDI back ends share: they derive ids from names, fill capability records and unpack
 * a packed short message into separate bytes.
 */
#include "mm_device.h"

#include <algorithm>
#include <cstring>

namespace win::mm
{

WORD NameId(const std::string& name)
{
    // FNV-1a, folded to 16 bits.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name)
    {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<WORD>((h >> 16) ^ (h & 0xFFFF));
}

namespace
{

void CopyName(char (&dst)[MAXPNAMELEN], const std::string& name)
{
    // Longer names are cut to leave room for the terminator.
    const std::size_t n = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::memcpy(dst, name.data(), n);
    dst[n] = '\0';
}

} // namespace

void FillCaps(MIDIOUTCAPS& caps, const std::string& maker, const std::string& name)
{
    // The whole record is reset first, so a caller sets its other fields after this call.
    caps = MIDIOUTCAPS{};
    caps.wMid = NameId(maker);
    caps.wPid = NameId(name);
    caps.vDriverVersion = 0x0100;
    CopyName(caps.szPname, name);
}

void FillCaps(MIDIINCAPS& caps, const std::string& maker, const std::string& name)
{
    caps = MIDIINCAPS{};
    caps.wMid = NameId(maker);
    caps.wPid = NameId(name);
    caps.vDriverVersion = 0x0100;
    CopyName(caps.szPname, name);
}

std::size_t ShortMessageBytes(DWORD message, BYTE* bytes)
{
    const BYTE status = static_cast<BYTE>(message & 0xFF);
    std::size_t size = 1;
    // 0xC0 to 0xDF carry one data byte, other channel messages two: 0x00403C90 gives 90 3C 40 and
    // size 3, so `bytes` needs room for three.
    if (status >= 0x80 && status < 0xF0)
        size = (status & 0xE0) == 0xC0 ? 2 : 3;
    else if (status == 0xF1 || status == 0xF3)
        size = 2;
    else if (status == 0xF2)
        size = 3;
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>((message >> (8 * i)) & (i == 0 ? 0xFF : 0x7F));
    return size;
}

} // namespace win::mm
