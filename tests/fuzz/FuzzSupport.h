#pragma once

// Pieces the fuzz targets share. A target that finds its oracle broken calls
// Fail(), which aborts: libFuzzer keeps the input and the run fails like on
// any sanitizer report.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/base/Services.h"
#include "platform/raster/Bitmap.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx::fuzz {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "qlx fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// Reads the fuzzer's bytes in place: the readers see an ordinary stream and
// nothing is copied per run.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const std::uint8_t* data, std::size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

class MemoryStream : private MemoryBuffer, public std::istream {
public:
    MemoryStream(const std::uint8_t* data, std::size_t size)
        : MemoryBuffer(data, size), std::istream(static_cast<MemoryBuffer*>(this)) {}
};

// A private folder for readers that only take a path. It lives under
// TMPDIR, which scripts/fuzz points at a folder it removes afterwards, so a
// run that ends in a crash leaves nothing behind either.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlx-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline void WriteFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write the scratch file");
    if (size && std::fwrite(data, 1, size, f) != size) Fail("cannot write the scratch file");
    if (std::fclose(f) != 0) Fail("cannot write the scratch file");
}

// The same recording services as the unit tests: boxes are kept instead of
// shown, and the process "ends" by throwing ProcessExited.
using test::ProcessExited;
using test::RecordingDialogs;
using test::ThrowingProcess;

// Whether two bitmaps hold the same picture, pixel for pixel.
inline bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        }
    }
    return true;
}

}  // namespace qlx::fuzz
