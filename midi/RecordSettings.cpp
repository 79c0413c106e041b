#include "midi/RecordSettings.h"

#include "midi/PlayerServices.h"
#include "win/registry.h"

#include <algorithm>

RecordSettings gRecordSettings;

namespace {

constexpr std::int32_t kNoFudgeLimit = 32767;
constexpr int kNoErrorLimit = 9;

bool ReadDword(win::HKEY key, const char* name, win::DWORD& value)
{
    win::DWORD type = 0;
    win::DWORD data = 0;
    win::DWORD size = sizeof data;
    if (win::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size) != 0 ||
        type != win::REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

template <typename T> void Load(win::HKEY key, const char* name, T& field)
{
    win::DWORD value = 0;
    if (ReadDword(key, name, value))
        field = static_cast<T>(value);
}

void Write(win::HKEY key, const char* name, win::DWORD value)
{
    win::RegSetValueEx(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
}

// Every stored setting with its registry name.
template <typename F> void ForEachStored(RecordSettings& s, F&& f)
{
    f("AllowTriplets", s.allowTriplets);
    f("AllowQuin", s.allowQuin);
    f("AllowSyncopation", s.allowSyncopation);
    f("ClipNoteOfs", s.clipNoteOfs);
    f("ExtendLimit", s.extendLimit);
    f("KeepQuantizationError", s.keepQuantizationError);
    f("QuantizationErrorLimit", s.quantizationErrorLimit);
    f("FilterTempo", s.filterTempo);
    f("FilterKEYP", s.filterKeyPressure);
    f("FilterRTC", s.filterControllers);
    f("FilterPATCH", s.filterPrograms);
    f("FilterCHAP", s.filterChannelPressure);
    f("FilterPITCH", s.filterPitchBend);
    f("HideTEMPO", s.hideTempo);
    f("HideKEYP", s.hideKeyPressure);
    f("HideRTC", s.hideControllers);
    f("HidePATCH", s.hidePrograms);
    f("HideCHAP", s.hideChannelPressure);
    f("HidePITCH", s.hidePitchBend);
}

} // namespace

void DeriveTranscriptionLimits()
{
    const RecordSettings& s = gRecordSettings;
    if (!s.keepQuantizationError)
        gFudgeLimit = 0;
    else if (s.quantizationErrorLimit >= kNoErrorLimit)
        gFudgeLimit = kNoFudgeLimit;
    else
        gFudgeLimit = std::int32_t{1} << std::clamp<int>(s.quantizationErrorLimit, 0, 14);
    gExtendLimit = std::int32_t{1} << std::clamp<int>(s.extendLimit, 0, 14);
}

// The program's options table loads and saves these with the other
// options; these read and write them on a key of the caller's (the
// player's options key).
void LoadRecordSettings(win::HKEY key)
{
    RecordSettings& s = gRecordSettings;
    s = RecordSettings{};
    Load(key, "PreQuantization", s.preQuantization);
    Load(key, "PostQuantization", s.postQuantization);
    ForEachStored(s, [key](const char* name, std::uint8_t& field) { Load(key, name, field); });
    DeriveTranscriptionLimits();
}

void SaveRecordSettings(win::HKEY key)
{
    RecordSettings& s = gRecordSettings;
    Write(key, "PreQuantization", static_cast<win::DWORD>(s.preQuantization));
    Write(key, "PostQuantization", static_cast<win::DWORD>(s.postQuantization));
    Write(key, "FudgeLimit", static_cast<win::DWORD>(gFudgeLimit));
    ForEachStored(s, [key](const char* name, std::uint8_t& field) { Write(key, name, field); });
}
