#pragma once
// "MIDI Out Device Properties" and "MIDI In Device Properties": what the
// layer reports about one device, and the options and route map the
// player keeps for it.
#include "win/dialog.h"

#include <cstddef>
#include <cstdint>
#include <span>

class ScoreView;

// A manufacturer (product 0) or product name by the ids devices report.
struct DeviceIdName
{
    std::uint16_t manufacturer;
    std::uint16_t product;
    const char* name;
};

// The manufacturer's own entry, or null.
const char* ManufacturerName(std::span<const DeviceIdName> table, int manufacturer);
// The entry for both ids, or null.
const char* ProductName(std::span<const DeviceIdName> table, int manufacturer, int product);
// The ids the program knows by name.
std::span<const DeviceIdName> KnownDeviceIds();

// The runs of set bits of a channel mask as " 1-9,11-16" (channels from
// 1); " Not Specified" for an empty mask.
void FormatChannelMask(std::uint16_t mask, char* text, std::size_t size);

constexpr int kLeastLatency = -3000;
constexpr int kMostLatency = 3000;

win::INT_PTR MidiOutDeviceDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MidiInDeviceDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// Run with the device index (0-31); 1 OK (record changed), 2 Cancel or
// refused.
int RunMidiOutDeviceDialog(ScoreView* view, win::HWND owner, int device);
int RunMidiInDeviceDialog(ScoreView* view, win::HWND owner, int device);
