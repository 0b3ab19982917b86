#pragma once

#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"

namespace qlx::test {

// The bitmap as text, one string a row: '#' where the pixel has colour ink,
// '.' elsewhere. Expectations drawn this way read like the picture.
inline std::vector<std::string> Picture(const TBitmap& b, TColor ink) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = 0; x < b.Width(); ++x) row += b.GetPixel(x, y) == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Paints a bitmap from text: each character picks its colour from the map.
template <class Map>
void Paint(TBitmap& b, const std::vector<std::string>& rows, Map colorOf) {
    b.SetSize(int(rows.empty() ? 0 : rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, colorOf(rows[y][x]));
}

}  // namespace qlx::test
