// The four channel oscilloscopes: 256 dots of each channel's block in its
// window, erased and drawn again every block.
#pragma once
#include <array>
#include <cstdint>

constexpr int CHANNEL_COUNT = 4;
constexpr std::uint16_t CHANNEL_SCOPE_DOTS = 256;
constexpr std::uint16_t SCOPE_ROW_ENTRIES = 128;
constexpr std::uint16_t CHANNEL_SCOPE_TOP = 139;

// A scope's rows by value: entry i is the ScreenOffset where the dots of
// value i start.
struct ScopeRowTable {
  std::uint16_t row[SCOPE_ROW_ENTRIES];
};
// Entry i: ScreenOffset of row 139 + floor(i*53/64); a sample s uses entry s >> 1.
extern const ScopeRowTable ChannelScopeRows;
// Left edge (pixel x) of each channel's window, channel 1 first.
extern const std::uint16_t ChannelScopeLeft[CHANNEL_COUNT];
// Where each channel's dots of the previous block are, by ScreenOffset.
using ScopePointList = std::array<std::uint16_t, CHANNEL_SCOPE_DOTS>;
extern std::array<ScopePointList, CHANNEL_COUNT> SavedPointList;

// One byte written to each listed offset. The caller sets the erase state
// (write mode 0, set/reset 0 enabled on all planes, bit mask 0FFh), so
// every listed PixelGroup becomes colour 0.
void EraseSavedPoints(const std::uint16_t* list, std::uint16_t length);
// Erases the previous dots of the window at `left` and draws 256 samples of
// `samples` (every SCOPE_SAMPLE_DISTANCE-th byte), recording them in `saved`.
void DrawChannelScope(const std::uint8_t* samples, std::uint16_t left, std::uint16_t* saved);
// The graphics controller settings of the scopes' three steps.
void SetEraseState();
void SetDrawState();
void SetEndState();
void ResetChannelScopes();
