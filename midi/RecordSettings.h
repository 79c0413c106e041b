#pragma once
// The program-wide recording and quantisation settings read by the
// recording conversion, the transcription and the MIDI file import.
#include "win/types.h"

#include <cstdint>

struct RecordSettings
{
    std::int32_t preQuantization = 8;
    std::int32_t postQuantization = 8;
    std::uint8_t allowTriplets = 1;
    std::uint8_t allowQuin = 0;
    std::uint8_t allowSyncopation = 1;
    std::uint8_t clipNoteOfs = 0;
    // Not stored: on at every start.
    std::uint8_t extendNotes = 1;
    std::uint8_t extendLimit = 9;
    std::uint8_t keepQuantizationError = 1;
    std::uint8_t quantizationErrorLimit = 9;
    std::uint8_t filterTempo = 0;
    std::uint8_t filterKeyPressure = 0;
    std::uint8_t filterControllers = 0;
    std::uint8_t filterPrograms = 0;
    std::uint8_t filterChannelPressure = 0;
    std::uint8_t filterPitchBend = 0;
    std::uint8_t hideTempo = 0;
    std::uint8_t hideKeyPressure = 0;
    std::uint8_t hideControllers = 0;
    std::uint8_t hidePrograms = 0;
    std::uint8_t hideChannelPressure = 0;
    std::uint8_t hidePitchBend = 0;
    // Staff per MIDI channel in multichannel recording; 0xFF first: unset.
    std::uint8_t channelStaff[16] = {0xFF};
};

extern RecordSettings gRecordSettings;

// gFudgeLimit: 0 without KeepQuantizationError, 32767 for the error limit 9,
// else 2^limit; gExtendLimit: 2^ExtendLimit ticks.
void DeriveTranscriptionLimits();
