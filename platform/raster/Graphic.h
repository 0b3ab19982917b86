#pragma once

#include "platform/base/Types.h"

namespace qlx {

class TCanvas;

// The base of every picture class (bitmaps, PNG images): something with a
// size that can draw itself onto a canvas.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    // Draws the picture scaled into rect (opaque, nearest pixel).
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
};

}  // namespace qlx
