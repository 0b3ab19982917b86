#include "platform/raster/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/Graphic.h"
#include "platform/raster/Surface.h"

namespace qlx {

namespace {

using raster::Surface;

// Writes one colour with a square pen: width 1 is the pixel itself, wider
// pens cover width x width pixels around it. Collects what it touched.
class PenPlotter {
  public:
    PenPlotter(Surface& s, TColor color, int width)
        : s_(s), raw_(s.Encode(color)), width_(std::max(width, 1)) {}

    void Plot(std::int64_t x, std::int64_t y) {
        if (width_ == 1) {
            if (x < 0 || y < 0 || x >= s_.width || y >= s_.height) return;
            s_.SetRaw(int(x), int(y), raw_);
            Touch(int(x), int(y), int(x) + 1, int(y) + 1);
            return;
        }
        const std::int64_t l = std::max<std::int64_t>(x - (width_ - 1) / 2, 0);
        const std::int64_t r = std::min<std::int64_t>(x + width_ / 2 + 1, s_.width);
        const std::int64_t t = std::max<std::int64_t>(y - (width_ - 1) / 2, 0);
        const std::int64_t b = std::min<std::int64_t>(y + width_ / 2 + 1, s_.height);
        if (l >= r || t >= b) return;
        for (std::int64_t row = t; row < b; ++row) s_.FillSpan(int(row), int(l), int(r), raw_);
        Touch(int(l), int(t), int(r), int(b));
    }

    // Pixels farther than this from the picture cannot reach it.
    int Reach() const { return width_; }
    TRect Changed() const { return changed_; }

  private:
    void Touch(int l, int t, int r, int b) { changed_ = raster::Union(changed_, {l, t, r, b}); }

    Surface& s_;
    std::uint32_t raw_;
    int width_;
    TRect changed_{};
};

// The pixels of the line from (x0, y0) towards (x1, y1), the end pixel left
// out. Each step moves one pixel along the longer axis and the other
// coordinate is rounded to the nearest pixel (halves away from the start).
// Only the steps whose pixels can reach the picture are visited, so far-off
// coordinates cost nothing.
void TraceLine(PenPlotter& pen, const Surface& s, std::int64_t x0, std::int64_t y0, std::int64_t x1,
               std::int64_t y1) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const bool alongX = adx >= ady;
    const std::int64_t steps = alongX ? adx : ady;
    if (steps == 0) return;
    const std::int64_t major0 = alongX ? x0 : y0;
    const std::int64_t majorSign = (alongX ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minor0 = alongX ? y0 : x0;
    const std::int64_t minorDelta = alongX ? dy : dx;
    const std::int64_t minorSign = minorDelta < 0 ? -1 : 1;
    const std::int64_t aMinor = std::llabs(minorDelta);

    // Range of steps whose major coordinate lies within reach of the picture.
    const std::int64_t lo = -pen.Reach(), hi = (alongX ? s.width : s.height) + pen.Reach();
    std::int64_t first = 0, last = steps;  // [first, last)
    if (majorSign > 0) {
        first = std::max(first, lo - major0);
        last = std::min(last, hi - major0);
    } else {
        first = std::max(first, major0 - hi + 1);
        last = std::min(last, major0 - lo + 1);
    }
    if (first >= last) return;
    // minor(i) = minor0 + round(i * aMinor / steps), kept as quotient and
    // remainder of (2 i aMinor + steps) / (2 steps); wide enough for any int
    // coordinates.
    const std::int64_t den = 2 * steps;
    const __int128 num = __int128(2) * first * aMinor + steps;
    std::int64_t q = std::int64_t(num / den), rem = std::int64_t(num % den);
    for (std::int64_t i = first; i < last; ++i) {
        const std::int64_t major = major0 + majorSign * i;
        const std::int64_t minor = minor0 + minorSign * q;
        if (alongX)
            pen.Plot(major, minor);
        else
            pen.Plot(minor, major);
        rem += 2 * aMinor;
        if (rem >= den) {
            rem -= den;
            ++q;
        }
    }
}

// The ellipse that fills the box [left, right) x [top, bottom): per row, the
// first and last pixel whose centre lies inside it (first > last: none).
struct EllipseRows {
    int top = 0;
    std::vector<std::pair<int, int>> spans;
    double cx = 0, cy = 0;

    EllipseRows(int left, int t, int right, int bottom) : top(t) {
        cx = (double(left) + right - 1) / 2;
        cy = (double(t) + bottom - 1) / 2;
        const double a = (double(right) - left) / 2, b = (double(bottom) - t) / 2;
        for (int y = t; y < bottom; ++y) {
            const double v = (y - cy) / b;
            const double hw = a * std::sqrt(std::max(0.0, 1 - v * v));
            spans.emplace_back(int(std::ceil(cx - hw - 1e-9)), int(std::floor(cx + hw + 1e-9)));
        }
    }

    std::pair<int, int> Row(int y) const {
        if (y < top || y >= top + int(spans.size())) return {1, 0};
        return spans[std::size_t(y - top)];
    }

    // The outline: inside pixels with a neighbour (left, right, up or down)
    // outside, which is a closed line one pixel thin. At most two runs a row.
    template <class Visit>
    void Outline(Visit visit) const {
        for (int y = top; y < top + int(spans.size()); ++y) {
            const auto [l, r] = Row(y);
            if (l > r) continue;
            const auto [lu, ru] = Row(y - 1);
            const auto [ld, rd] = Row(y + 1);
            const int innerL = std::max({l + 1, lu, ld});
            const int innerR = std::min({r - 1, ru, rd});
            if (innerL > innerR) {
                for (int x = l; x <= r; ++x) visit(x, y);
            } else {
                for (int x = l; x < innerL; ++x) visit(x, y);
                for (int x = innerR + 1; x <= r; ++x) visit(x, y);
            }
        }
    }
};

void Normalize(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

// Fills every pixel of the area that is 4-connected to (x, y), run by run.
// The area answers Inside(x, y); RunEnd(y, x), the first pixel at or right of
// x that is not inside; RunStart(y, x), the leftmost pixel of the run that
// ends at x - 1 (x itself when x - 1 is not inside); and Fill(y, x0, x1),
// which paints [x0, x1) and must take those pixels out of the area. Runs wait
// on a stack of (x0, x1, y, dy): row y was reached from row y - dy, whose run
// covered x0..x1.
template <class Area>
void SpanFill(int x, int y, Area& area) {
    if (!area.Inside(x, y)) return;
    struct Seed {
        int x0, x1, y, dy;
    };
    std::vector<Seed> stack{{x, x, y, 1}, {x, x, y - 1, -1}};
    while (!stack.empty()) {
        Seed s = stack.back();
        stack.pop_back();
        int x1 = s.x0;
        int left = s.x0;
        if (area.Inside(left, s.y)) {
            left = area.RunStart(s.y, left);
            if (left < s.x0) {
                area.Fill(s.y, left, s.x0);
                // The run sticks out to the left beyond the row we came
                // from: look back there too.
                stack.push_back({left, s.x0 - 1, s.y - s.dy, -s.dy});
            }
        }
        while (x1 <= s.x1) {
            const int end = area.RunEnd(s.y, x1);
            if (end > x1) area.Fill(s.y, x1, end);
            x1 = end;
            if (x1 > left) stack.push_back({left, x1 - 1, s.y + s.dy, s.dy});
            if (x1 - 1 > s.x1) stack.push_back({s.x1 + 1, x1 - 1, s.y - s.dy, -s.dy});
            ++x1;
            while (x1 < s.x1 && !area.Inside(x1, s.y)) ++x1;
            left = x1;
        }
    }
}

// An area given by a test of single pixels.
template <class InsideTest, class Painter>
struct PixelArea {
    InsideTest inside;
    Painter fill;
    bool Inside(int x, int y) { return inside(x, y); }
    int RunEnd(int y, int x) {
        while (inside(x, y)) ++x;
        return x;
    }
    int RunStart(int y, int x) {
        while (inside(x - 1, y)) --x;
        return x;
    }
    void Fill(int y, int x0, int x1) { fill(y, x0, x1); }
};

// The pixels of one colour on a pf32bit store, scanned a row at a time.
struct Area32 {
    Surface& s;
    std::uint32_t want;   // 0x00RRGGBB
    std::uint32_t brush;  // 0x00RRGGBB
    TRect changed{};

    bool Match(const std::uint32_t* row, int x) const { return (row[x] & 0xFFFFFF) == want; }
    bool Inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < s.width && y < s.height && Match(s.Row32(y), x);
    }
    int RunEnd(int y, int x) const {
        if (y < 0 || y >= s.height || x < 0) return x;
        const std::uint32_t* row = s.Row32(y);
        while (x < s.width && Match(row, x)) ++x;
        return x;
    }
    int RunStart(int y, int x) const {
        if (y < 0 || y >= s.height || x > s.width) return x;
        const std::uint32_t* row = s.Row32(y);
        while (x > 0 && Match(row, x - 1)) --x;
        return x;
    }
    void Fill(int y, int x0, int x1) {
        raster::Fill32(s.Row32(y) + x0, std::size_t(x1 - x0), brush);
        changed = raster::Union(changed, {x0, y, x1, y + 1});
    }
};

// Whether every pixel of a 32-bit surface has the colour (0x00RRGGBB). A
// fill from any of its pixels then covers it all, and one pass over the
// store does what the walk along the spans would: a scene that starts by
// flooding its new white picture pays a few times less for it. A store of
// another colour anywhere is told apart within a chunk of that pixel.
bool AllOfColour(const Surface& s, std::uint32_t want) {
    const std::uint32_t* p = s.words.data();
    const std::size_t n = std::size_t(s.width) * std::size_t(s.height);
    constexpr std::size_t Chunk = 1024;
    for (std::size_t i = 0; i < n; i += Chunk) {
        const std::size_t end = std::min(n, i + Chunk);
        std::uint32_t differs = 0;
        for (std::size_t k = i; k < end; ++k) differs |= (p[k] ^ want) & 0xFFFFFF;
        if (differs != 0) return false;
    }
    return true;
}

}  // namespace

TCanvas::TCanvas(TBitmap& target) : target_(&target) {}

void TCanvas::MoveTo(int x, int y) {
    PenPos = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    Surface& s = target_->Surface();
    PenPlotter pen(s, Pen.Color, Pen.Width);
    TraceLine(pen, s, PenPos.x, PenPos.y, x, y);
    PenPos = {x, y};
    target_->MarkDirty(pen.Changed());
}

void TCanvas::FillRect(const TRect& rect) {
    Surface& s = target_->Surface();
    const TRect r = raster::Intersect(rect, s.Bounds());
    if (r.IsEmpty()) return;
    const std::uint32_t raw = s.Encode(Brush.Color);
    const bool stream =
        s.format == pf32bit && s.words.size() * sizeof(std::uint32_t) >= raster::StreamingBytes;
    if (s.format == pf32bit && r.Left == 0 && r.Right == s.width) {
        // Whole rows lie back to back: one fill for the lot.
        const std::size_t n = std::size_t(s.width) * std::size_t(r.Height());
        if (stream)
            raster::Fill32Streaming(s.Row32(r.Top), n, raw);
        else
            raster::Fill32(s.Row32(r.Top), n, raw);
    } else if (stream) {
        for (int y = r.Top; y < r.Bottom; ++y)
            raster::Fill32Streaming(s.Row32(y) + r.Left, std::size_t(r.Width()), raw);
    } else {
        for (int y = r.Top; y < r.Bottom; ++y) s.FillSpan(y, r.Left, r.Right, raw);
    }
    if (stream) raster::StreamingDone();
    target_->MarkDirty(r);
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
    Surface& s = target_->Surface();
    if (!s.Contains(x, y)) return;
    color &= 0xFFFFFF;
    const std::uint32_t brushRaw = s.Encode(Brush.Color);
    TRect changed{};
    auto note = [&](int row, int x0, int x1) {
        changed = raster::Union(changed, {x0, row, x1, row + 1});
    };

    if (style == fsSurface) {
        // Painting the area with a colour that still matches would never end,
        // and changes nothing anyway.
        if (s.Decode(brushRaw) == color) return;
        if (s.format == pf32bit && AllOfColour(s, raster::SwapRB(color))) {
            const std::size_t n = s.words.size();
            if (n * sizeof(std::uint32_t) >= raster::StreamingBytes) {
                raster::Fill32Streaming(s.words.data(), n, brushRaw);
                raster::StreamingDone();
            } else {
                raster::Fill32(s.words.data(), n, brushRaw);
            }
            changed = s.Bounds();
        } else if (s.format == pf32bit) {
            Area32 area{s, raster::SwapRB(color), brushRaw};
            SpanFill(x, y, area);
            changed = area.changed;
        } else {
            auto inside = [&](int px, int py) {
                return s.Contains(px, py) && s.GetColor(px, py) == color;
            };
            auto fill = [&](int row, int x0, int x1) {
                s.FillSpan(row, x0, x1, brushRaw);
                note(row, x0, x1);
            };
            PixelArea<decltype(inside), decltype(fill)> area{inside, fill};
            SpanFill(x, y, area);
        }
    } else {
        // The area runs up to the border colour. Painted pixels may look like
        // unpainted ones (the brush may be any colour), so they are marked.
        std::vector<std::uint8_t> done(std::size_t(s.width) * std::size_t(s.height), 0);
        auto inside = [&](int px, int py) {
            return s.Contains(px, py) && !done[std::size_t(py) * std::size_t(s.width) + px] &&
                   s.GetColor(px, py) != color;
        };
        auto fill = [&](int row, int x0, int x1) {
            std::fill_n(done.begin() + std::ptrdiff_t(std::size_t(row) * s.width + x0), x1 - x0, 1);
            s.FillSpan(row, x0, x1, brushRaw);
            note(row, x0, x1);
        };
        PixelArea<decltype(inside), decltype(fill)> area{inside, fill};
        SpanFill(x, y, area);
    }
    target_->MarkDirty(changed);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Normalize(x1, x2);
    Normalize(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    Surface& s = target_->Surface();
    const EllipseRows ellipse(x1, y1, x2, y2);
    PenPlotter pen(s, Pen.Color, Pen.Width);

    // Angles as on a sheet of paper (y up), so counter-clockwise on screen is
    // increasing angle.
    auto angleOf = [&](double px, double py) {
        return std::atan2(-(py - ellipse.cy), px - ellipse.cx);
    };
    constexpr double Turn = 2 * std::numbers::pi;
    auto wrap = [&](double a) {
        a = std::fmod(a, Turn);
        return a < 0 ? a + Turn : a;
    };
    const double start = angleOf(x3, y3);
    const double sweep = wrap(angleOf(x4, y4) - start);
    // Both rays the same (both points equal, in particular): the whole outline.
    const bool whole = (x3 == x4 && y3 == y4) || sweep == 0;

    ellipse.Outline([&](int px, int py) {
        if (!whole) {
            // Half a pixel of slack at either end, so the pixel that the ray
            // passes through is drawn.
            const double dist = std::hypot(px - ellipse.cx, py - ellipse.cy);
            const double slack = dist > 0.5 ? 0.5 / dist : Turn;
            const double a = wrap(angleOf(px, py) - start);
            if (a > sweep + slack && a < Turn - slack) return;
        }
        pen.Plot(px, py);
    });
    target_->MarkDirty(pen.Changed());
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Normalize(x1, x2);
    Normalize(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    FillRect({x1, y1, x2, y2});
    Surface& s = target_->Surface();
    PenPlotter pen(s, Pen.Color, Pen.Width);
    const int r = x2 - 1, b = y2 - 1;
    TraceLine(pen, s, x1, y1, r, y1);
    TraceLine(pen, s, r, y1, r, b);
    TraceLine(pen, s, r, b, x1, b);
    TraceLine(pen, s, x1, b, x1, y1);
    // A one-pixel box has no side long enough to trace.
    if (x1 == r && y1 == b) pen.Plot(x1, y1);
    target_->MarkDirty(pen.Changed());
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Normalize(x1, x2);
    Normalize(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    Surface& s = target_->Surface();
    const EllipseRows ellipse(x1, y1, x2, y2);
    const std::uint32_t brushRaw = s.Encode(Brush.Color);
    TRect changed{};
    for (int y = std::max(y1, 0); y < std::min(y2, s.height); ++y) {
        const auto [l, r] = ellipse.Row(y);
        const int a = std::max(l, 0), b = std::min(r + 1, s.width);
        if (a >= b) continue;
        s.FillSpan(y, a, b, brushRaw);
        changed = raster::Union(changed, {a, y, b, y + 1});
    }
    PenPlotter pen(s, Pen.Color, Pen.Width);
    ellipse.Outline([&](int px, int py) { pen.Plot(px, py); });
    target_->MarkDirty(raster::Union(changed, pen.Changed()));
}

void TCanvas::Polygon(const TPoint* points, int count) {
    if (!points || count < 2) return;
    Surface& s = target_->Surface();
    // Inside by the even-odd rule, tested at pixel centres.
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    const std::uint32_t brushRaw = s.Encode(Brush.Color);
    TRect changed{};
    std::vector<double> crossings;
    for (int y = std::max(top, 0); y <= std::min(bottom, s.height - 1); ++y) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const TPoint& p = points[i];
            const TPoint& q = points[(i + 1) % count];
            if (p.y == q.y) continue;
            const int lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
            if (y < lo || y >= hi) continue;
            crossings.push_back(p.x + double(y - p.y) * (q.x - p.x) / double(q.y - p.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double a = std::max(std::ceil(crossings[k]), 0.0);
            const double b = std::min(std::floor(crossings[k + 1]) + 1, double(s.width));
            if (a >= b) continue;
            s.FillSpan(y, int(a), int(b), brushRaw);
            changed = raster::Union(changed, {int(a), y, int(b), y + 1});
        }
    }
    PenPlotter pen(s, Pen.Color, Pen.Width);
    for (int i = 0; i < count; ++i) {
        const TPoint& p = points[i];
        const TPoint& q = points[(i + 1) % count];
        TraceLine(pen, s, p.x, p.y, q.x, q.y);
    }
    target_->MarkDirty(raster::Union(changed, pen.Changed()));
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        const Surface& src = bitmap->Surface();
        const TRect dest{x, y, x + src.width, y + src.height};
        target_->MarkDirty(raster::Blit(target_->Surface(), dest, src, src.Bounds(),
                                        raster::BlitOpFromCopyMode(CopyMode)));
        return;
    }
    if (graphic.Empty()) return;
    graphic.Draw(*this, {x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        const Surface& src = bitmap->Surface();
        target_->MarkDirty(raster::Blit(target_->Surface(), rect, src, src.Bounds(),
                                        raster::BlitOpFromCopyMode(CopyMode)));
        return;
    }
    if (graphic.Empty()) return;
    graphic.Draw(*this, rect);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    target_->MarkDirty(raster::Blit(target_->Surface(), dest, source.Bitmap().Surface(), sourceRect,
                                    raster::BlitOpFromCopyMode(CopyMode)));
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap& source, const TRect& sourceRect,
                        TColor transparent) {
    target_->MarkDirty(raster::Blit(target_->Surface(), dest, source.Surface(), sourceRect,
                                    raster::BlitOp::KeyToBrush, transparent, Brush.Color));
}

TColor TCanvas::Pixel(int x, int y) const {
    return target_->GetPixel(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    target_->SetPixel(x, y, color);
}

}  // namespace qlx
