// Any bytes as a chord definition file load as a set or leave the built-in
// set, and chord symbols of any code select, name and play from what was
// loaded, never a crash, a hang or a huge allocation.
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FreeChordDefinitionTables();
    if (!ParseChordSetBytes(nullptr, data, size))
        InstallBuiltInChordSet(nullptr);
    // The last ten bytes (or fewer) also serve as a symbol's chord bytes.
    alignas(ChordSymbolObject) static unsigned char memory[sizeof(ChordSymbolObject)];
    ChordSymbolObject* symbol = ChordSymbolObject::ConstructForFactory(memory, nullptr);
    std::uint8_t bytes[kChordBytes] = {};
    for (std::size_t i = 0; i < kChordBytes && i < size; ++i)
        bytes[i] = data[size - 1 - i];
    symbol->SetChordBytes(bytes);
    symbol->glyph = size >= 2 ? static_cast<std::uint16_t>(data[0] | data[1] << 8) : 0;
    char text[64];
    int keys[8];
    for (int round = 0; round < 2; ++round)
    {
        SelectChordDiagram(symbol, nullptr);
        symbol->BuildChordName(nullptr, text, sizeof text, round);
        symbol->ChordKeys(nullptr, keys, 8);
        GetChordTypeName(nullptr, symbol->glyph, text, sizeof text);
        symbol->chordType = static_cast<std::uint8_t>(symbol->chordType + 16);
    }
    FindChordTypeByName(text, 0);
    // What a save would write holds at least the header.
    if (ChordSetFileBytes().size() < kChordSetHeaderBytes)
        __builtin_trap();
    FreeChordDefinitionTables();
    return 0;
}
