/*
 * Plain value types shared by forms and scenes: colours packed as 0x00BBGGRR, with helpers that
 * pack and split them, and points, sizes and rectangles that compare member by member.
 */
#pragma once

#include <cstdint>

namespace qlx {

// Colours are stored as 0x00BBGGRR, the layout the scenes' colour tables use.
using TColor = std::uint32_t;

// Red sits in the low byte, so clRed is 0x0000FF and clBlue is 0xFF0000.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// Each helper masks one byte out of the packed value: RGB(0x12, 0x34, 0x56) gives 0x563412, and
// GetRValue of that gives 0x12 again.
constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom are exclusive, as in every rectangle the drawing calls take.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // Because Right is exclusive, Rect(2, 0, 7, 0) is 5 wide and covers columns 2 through 6.
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    // A zero or negative extent on either axis is empty; Rect(5, 5, 5, 10) has width 0 and so is
    // empty.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

}  // namespace qlx
