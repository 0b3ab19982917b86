// Reading and writing BMP files. The reader trusts nothing in a header: every
// size is checked against MaxBitmapSide and against the bytes that really
// arrived before anything is allocated from it, and a failed read leaves the
// bitmap as it was.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "platform/base/Exception.h"
#include "platform/base/RegularFile.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Surface.h"

namespace qlx {

namespace {

// Compression codes. OS/2 headers give 3 and 4 other meanings than Windows
// headers do, so the kind of header decides how they are read.
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitfields = 3;
constexpr std::uint32_t BiAlphaBitfields = 6;
constexpr std::uint32_t Os2Huffman = 3;
constexpr std::uint32_t Os2Rle24 = 4;
constexpr int FileHeaderSize = 14;

// A run-length picture may claim at most this many pixels for each byte of
// its data. Encoders that write runs and row ends reach about 128 pixels a
// byte; beyond this only files that skip nearly everything, or lie, would
// make a few bytes allocate and clear a picture of hundreds of megabytes.
constexpr std::int64_t MaxPixelsPerRunByte = 1024;

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
    return std::int32_t(U32(p));
}

[[noreturn]] void Invalid() {
    throw EInvalidGraphic();
}

// Appends up to count bytes from the stream; false when it ended first. The
// buffer grows with the bytes that arrive, never ahead of them.
bool ReadMore(std::istream& in, std::vector<std::uint8_t>& buffer, std::int64_t count) {
    constexpr std::int64_t Chunk = 1 << 20;
    while (count > 0) {
        const std::int64_t n = std::min(count, Chunk);
        const std::size_t at = buffer.size();
        buffer.resize(at + std::size_t(n));
        in.read(reinterpret_cast<char*>(buffer.data() + at), std::streamsize(n));
        const std::int64_t got = in.gcount();
        buffer.resize(at + std::size_t(got));
        if (got < n) return false;
        count -= n;
    }
    return true;
}

enum class HeaderKind { Core, Os2, Windows };

// One colour channel of a bit-field pixel: where its bits lie and how many.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    // Bits of one run, with nothing above them.
    bool Contiguous() const { return bits == 0 || bits == 32 || (mask >> shift) >> bits == 0; }
    // The channel's value spread over 0..255, its full scale to 255.
    std::uint8_t Level(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return std::uint8_t(v >> (bits - 8));
        const std::uint32_t top = (1u << bits) - 1;
        return std::uint8_t((v * 255 + top / 2) / top);
    }
};

struct BmpHeader {
    HeaderKind kind = HeaderKind::Windows;
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top row first
    int bitCount = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    int paletteEntrySize = 4;
    std::int64_t paletteOffset = 0;
    std::int64_t paletteCount = 0;
    // Bits of a run-length pixel (4, 8 or 24); 0 for rows as stored.
    int runBits = 0;
    // Pixels whose masks are not one of the formats a bitmap stores as is.
    bool convertMasks = false;
    TPixelFormat format = pfCustom;

    std::int64_t AbsHeight() const { return height < 0 ? -height : height; }
    // The bitmap row that file row `row` fills.
    int RowY(std::int64_t row) const { return int(height < 0 ? row : AbsHeight() - 1 - row); }
};

// Reads the file header, the information header of any kind, the bit-field
// masks and checks the palette's place; data ends just past the header and
// masks. Everything is checked before anything is allocated.
BmpHeader ReadHeader(std::istream& in, std::vector<std::uint8_t>& data) {
    if (!ReadMore(in, data, FileHeaderSize + 4)) Invalid();
    if (data[0] != 'B' || data[1] != 'M') Invalid();

    BmpHeader h;
    h.dataOffset = U32(&data[10]);
    h.headerSize = U32(&data[14]);
    const std::uint32_t hs = h.headerSize;
    if (hs == 12) {
        h.kind = HeaderKind::Core;
    } else if (hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124) {
        h.kind = HeaderKind::Windows;
    } else if (hs >= 16 && hs <= 64 && hs % 4 == 0) {
        // OS/2 2.x writers may cut their 64-byte header short after any
        // field; what is cut off counts as zero.
        h.kind = HeaderKind::Os2;
    } else {
        Invalid();
    }
    if (!ReadMore(in, data, hs - 4)) Invalid();
    const std::uint8_t* info = &data[FileHeaderSize];
    const auto field32 = [&](std::uint32_t at) { return at + 4 <= hs ? U32(info + at) : 0u; };

    int planes = 0;
    if (h.kind == HeaderKind::Core) {
        // The old core header: 16-bit sizes and three-byte palette entries.
        h.width = U16(info + 4);
        h.height = U16(info + 6);
        planes = U16(info + 8);
        h.bitCount = U16(info + 10);
        h.paletteEntrySize = 3;
    } else {
        h.width = I32(info + 4);
        h.height = I32(info + 8);
        planes = U16(info + 12);
        h.bitCount = U16(info + 14);
        h.compression = field32(16);
        h.colorsUsed = field32(32);
    }
    std::int64_t headerEnd = FileHeaderSize + hs;

    if (planes != 1) Invalid();
    if (h.width <= 0 || h.width > MaxBitmapSide || h.AbsHeight() <= 0 ||
        h.AbsHeight() > MaxBitmapSide)
        Invalid();

    switch (h.bitCount) {
        case 1:
            h.format = pf1bit;
            break;
        case 4:
            h.format = pf4bit;
            break;
        case 8:
            h.format = pf8bit;
            break;
        case 16:
            h.format = pf15bit;
            break;
        case 24:
            h.format = pf24bit;
            break;
        case 32:
            h.format = pf32bit;
            break;
        default:
            Invalid();
    }

    std::uint32_t compression = h.compression;
    if (h.kind == HeaderKind::Core && compression != BiRgb) Invalid();
    if (h.kind == HeaderKind::Os2) {
        if (compression == Os2Huffman) Invalid();  // fax coding, not a picture format
        if (compression == Os2Rle24) {
            if (h.bitCount != 24) Invalid();
            h.runBits = 24;
            compression = BiRgb;  // the rest is read as for unpacked rows
        } else if (compression != BiRgb && compression != BiRle8 && compression != BiRle4) {
            Invalid();
        }
    }
    if (compression == BiRle8 || compression == BiRle4) {
        if (h.bitCount != (compression == BiRle8 ? 8 : 4)) Invalid();
        h.runBits = h.bitCount;
    } else if (compression == BiBitfields || compression == BiAlphaBitfields) {
        if (h.bitCount != 16 && h.bitCount != 32) Invalid();
        if (hs == 40) {
            // The masks follow the header, with an alpha mask for code 6.
            const int count = compression == BiAlphaBitfields ? 4 : 3;
            if (!ReadMore(in, data, 4 * count)) Invalid();
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(&data[std::size_t(headerEnd + 4 * i)]);
            headerEnd += 4 * count;
        } else {
            for (int i = 0; i < 3; ++i) h.masks[i] = field32(40 + 4 * i);
        }
        const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]);
        const std::uint64_t room = (std::uint64_t(1) << h.bitCount) - 1;
        for (const Channel* c : {&r, &g, &b}) {
            if (!c->Contiguous() || c->mask > room) Invalid();
        }
        if ((r.mask & g.mask) || (r.mask & b.mask) || (g.mask & b.mask)) Invalid();
        if (h.bitCount == 16 && r.mask == 0xF800 && g.mask == 0x07E0 && b.mask == 0x001F) {
            h.format = pf16bit;
        } else if (h.bitCount == 16 && r.mask == 0x7C00 && g.mask == 0x03E0 && b.mask == 0x001F) {
            h.format = pf15bit;
        } else if (h.bitCount == 32 && r.mask == 0xFF0000 && g.mask == 0xFF00 && b.mask == 0xFF) {
            h.format = pf32bit;
        } else {
            // Any other layout is spread into plain 32-bit pixels.
            h.format = pf32bit;
            h.convertMasks = true;
        }
    } else if (compression != BiRgb) {
        Invalid();
    }

    if (h.bitCount <= 8) {
        const std::int64_t room = std::int64_t(1) << h.bitCount;
        h.paletteCount = h.colorsUsed ? std::int64_t(h.colorsUsed) : room;
        if (h.paletteCount > room) Invalid();
    }
    h.paletteOffset = headerEnd;
    const std::int64_t paletteEnd = headerEnd + h.paletteCount * h.paletteEntrySize;
    if (std::int64_t(h.dataOffset) < paletteEnd) Invalid();
    return h;
}

// Rows as stored, bottom-up or top-down, padded to four bytes.
void ReadRows(const BmpHeader& h, const std::vector<std::uint8_t>& data, raster::Surface& next) {
    const std::int64_t stride = (h.width * h.bitCount + 31) / 32 * 4;
    const std::int64_t height = h.AbsHeight();
    if (!h.convertMasks) {
        for (std::int64_t row = 0; row < height; ++row) {
            std::memcpy(next.Row(h.RowY(row)), &data[std::size_t(h.dataOffset + row * stride)],
                        std::size_t(stride));
        }
        if (h.format == pf32bit) {
            // The fourth byte may hold alpha or anything; pixels keep it zero.
            for (auto& w : next.words) w &= 0xFFFFFF;
        }
        return;
    }
    const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]);
    const int bytes = h.bitCount / 8;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* p = &data[std::size_t(h.dataOffset + row * stride)];
        std::uint32_t* out = next.Row32(h.RowY(row));
        for (std::int64_t x = 0; x < h.width; ++x, p += bytes) {
            const std::uint32_t v = bytes == 2 ? U16(p) : U32(p);
            out[x] =
                (std::uint32_t(r.Level(v)) << 16) | (std::uint32_t(g.Level(v)) << 8) | b.Level(v);
        }
    }
}

// Run-length data: pairs of a count and a value, and escapes for the end of
// a row, the end of the picture, a jump ahead and literal pixels. Pixels
// the data skips keep palette index 0 (black with 24 bits); runs past the
// right edge are cut off there. Data that ends before the picture does is
// a truncated file.
void ReadRuns(const BmpHeader& h, const std::vector<std::uint8_t>& data, raster::Surface& next) {
    std::fill(next.words.begin(), next.words.end(), 0u);
    const std::int64_t width = h.width, height = h.AbsHeight();
    std::size_t pos = h.dataOffset;
    const std::size_t end = data.size();
    std::int64_t x = 0, row = 0;
    std::uint8_t* line = next.Row(h.RowY(0));

    const auto put = [&](std::uint32_t v) {
        if (x < width) {
            switch (h.runBits) {
                case 8:
                    line[x] = std::uint8_t(v);
                    break;
                case 4: {
                    std::uint8_t& pair = line[x / 2];
                    pair = x % 2 ? std::uint8_t((pair & 0xF0) | v)
                                 : std::uint8_t((pair & 0x0F) | (v << 4));
                    break;
                }
                default:
                    line[3 * x] = std::uint8_t(v);
                    line[3 * x + 1] = std::uint8_t(v >> 8);
                    line[3 * x + 2] = std::uint8_t(v >> 16);
                    break;
            }
        }
        ++x;
    };
    const auto moveTo = [&](std::int64_t nextRow) {
        row = nextRow;
        if (row < height) line = next.Row(h.RowY(row));
    };

    while (row < height) {
        if (end - pos < 2) Invalid();
        const std::uint8_t count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count > 0) {
            std::uint32_t value = code;
            if (h.runBits == 24) {
                if (end - pos < 2) Invalid();
                value |= std::uint32_t(data[pos]) << 8 | std::uint32_t(data[pos + 1]) << 16;
                pos += 2;
            }
            for (int i = 0; i < count && x < width; ++i) {
                put(h.runBits == 4 ? (i % 2 ? code & 0x0F : code >> 4) : value);
            }
            continue;
        }
        switch (code) {
            case 0:  // end of row
                x = 0;
                moveTo(row + 1);
                break;
            case 1:  // end of picture
                return;
            case 2: {  // jump right and on by some rows
                if (end - pos < 2) Invalid();
                x += data[pos];
                const std::int64_t up = data[pos + 1];
                pos += 2;
                if (up > 0) moveTo(row + up);
                break;
            }
            default: {  // literal pixels, padded to a 16-bit boundary
                const std::size_t n = code;
                const std::size_t bytes =
                    h.runBits == 4 ? (n + 1) / 2 : n * std::size_t(h.runBits / 8);
                const std::size_t padded = bytes + (bytes & 1);
                if (end - pos < padded) Invalid();
                const std::uint8_t* p = &data[pos];
                for (std::size_t i = 0; i < n; ++i) {
                    switch (h.runBits) {
                        case 8:
                            put(p[i]);
                            break;
                        case 4:
                            put(i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4);
                            break;
                        default:
                            put(std::uint32_t(p[3 * i]) | std::uint32_t(p[3 * i + 1]) << 8 |
                                std::uint32_t(p[3 * i + 2]) << 16);
                            break;
                    }
                }
                pos += padded;
                break;
            }
        }
    }
}

void WriteU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    WriteU16(out, v & 0xFFFF);
    WriteU16(out, v >> 16);
}

}  // namespace

void TBitmap::LoadFromStream(std::istream& in) {
    std::vector<std::uint8_t> data;
    const BmpHeader h = ReadHeader(in, data);
    const std::int64_t height = h.AbsHeight();
    if (h.runBits == 0) {
        const std::int64_t stride = (h.width * h.bitCount + 31) / 32 * 4;
        const std::int64_t needed = std::int64_t(h.dataOffset) + stride * height;
        if (!ReadMore(in, data, needed - std::int64_t(data.size()))) Invalid();
    } else {
        // Run-length data has no stated length worth trusting: it goes to the
        // end of the file, and no encoding of these pixels needs more than
        // one-pixel runs and a row end on every row.
        const std::int64_t perPixel = h.runBits == 24 ? 4 : 2;
        const std::int64_t most =
            std::int64_t(h.dataOffset) + (perPixel * h.width + 4) * height + 2;
        ReadMore(in, data, most - std::int64_t(data.size()));
        const std::int64_t runBytes = std::int64_t(data.size()) - std::int64_t(h.dataOffset);
        if (runBytes < 2 || h.width * height > runBytes * MaxPixelsPerRunByte) Invalid();
    }

    // Everything the header promised is here; only now is the picture made.
    raster::Surface next;
    next.format = h.format;
    next.Allocate(int(h.width), int(height), h.format);
    if (h.paletteCount > 0) {
        std::vector<TPaletteEntry> palette;
        for (std::int64_t i = 0; i < h.paletteCount; ++i) {
            const std::uint8_t* p = &data[std::size_t(h.paletteOffset + i * h.paletteEntrySize)];
            palette.push_back({p[2], p[1], p[0], 0});
        }
        next.SetPalette(std::move(palette));
    }
    if (h.runBits == 0) {
        ReadRows(h, data, next);
    } else {
        ReadRuns(h, data, next);
    }
    Surface() = std::move(next);
    MarkDirty(Surface().Bounds());
}

void TBitmap::SaveToStream(std::ostream& out) const {
    const raster::Surface& s = Surface();
    if (s.width <= 0 || s.height <= 0) throw EInvalidGraphic();
    // 15- and 16-bit pictures are written as 24-bit, which every reader knows.
    const TPixelFormat fileFormat =
        (s.format == pf15bit || s.format == pf16bit) ? pf24bit : s.format;
    const int bitCount = raster::BitsPerPixel(fileFormat);
    std::size_t paletteCount = 0;
    if (s.Paletted())
        paletteCount = std::min<std::size_t>(s.palette.size(), std::size_t(1) << bitCount);
    const std::int64_t stride = raster::RowBytesFor(s.width, fileFormat);
    const std::uint32_t offset = std::uint32_t(FileHeaderSize + 40 + paletteCount * 4);
    const std::int64_t imageSize = stride * s.height;

    std::vector<std::uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    WriteU32(head, std::uint32_t(offset + imageSize));
    WriteU32(head, 0);
    WriteU32(head, offset);
    WriteU32(head, 40);
    WriteU32(head, std::uint32_t(s.width));
    WriteU32(head, std::uint32_t(s.height));  // bottom row first
    WriteU16(head, 1);
    WriteU16(head, std::uint32_t(bitCount));
    WriteU32(head, BiRgb);
    WriteU32(head, std::uint32_t(imageSize));
    WriteU32(head, 3780);  // 96 dots per inch
    WriteU32(head, 3780);
    WriteU32(head, paletteCount == (std::size_t(1) << bitCount) ? 0 : std::uint32_t(paletteCount));
    WriteU32(head, 0);
    for (std::size_t i = 0; i < paletteCount; ++i) {
        const TPaletteEntry& e = s.palette[i];
        head.insert(head.end(), {e.Blue, e.Green, e.Red, 0});
    }
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));

    std::vector<std::uint8_t> row(std::size_t(stride), 0);
    for (int y = s.height - 1; y >= 0; --y) {
        if (fileFormat == s.format) {
            std::memcpy(row.data(), s.Row(y), std::size_t(stride));
        } else {
            for (int x = 0; x < s.width; ++x) {
                const TColor c = s.GetColor(x, y);
                row[std::size_t(3 * x)] = GetBValue(c);
                row[std::size_t(3 * x + 1)] = GetGValue(c);
                row[std::size_t(3 * x + 2)] = GetRValue(c);
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

void TBitmap::LoadFromFile(const std::string& path) {
    // Only a regular file is read: a FIFO in a picture's place would block
    // for ever, a device would never end. The limit lets through the
    // largest picture the decoder accepts, with room for its headers.
    constexpr std::size_t MaxFileBytes =
        std::size_t(MaxBitmapSide) * MaxBitmapSide * 4 + (std::size_t(1) << 20);
    FileBytes bytes;
    if (ReadRegularFile(path, MaxFileBytes, bytes) != RegularFileStatus::Ok)
        throw EInOutError("ファイル " + path + " を開けません");
    struct MemoryBuffer : std::streambuf {
        MemoryBuffer(char* data, std::size_t size) { setg(data, data, data + size); }
    } buffer(bytes.Data.get(), bytes.Size);
    std::istream in(&buffer);
    LoadFromStream(in);
}

void TBitmap::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("ファイル " + path + " を作成できません");
    SaveToStream(out);
    out.flush();
    if (!out) throw EInOutError("ファイル " + path + " に書き込めません");
}

}  // namespace qlx
