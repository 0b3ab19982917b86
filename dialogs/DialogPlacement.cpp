#include "dialogs/DialogPlacement.h"

#include "platform/base/Services.h"

namespace qlx {

namespace {

TSize PrimaryScreenSize() {
    if (auto* s = Platform().Screen) return s->ScreenSize();
    return {};
}

void PlaceCentred(TForm& form) {
    const TPoint origin = CentredDialogOrigin(PrimaryScreenSize(), form.OuterSize());
    // One move: a window placed twice would be seen at a half-way place.
    form.SetBounds(origin.x, origin.y, form.Width(), form.Height());
}

}  // namespace

TPoint CentredDialogOrigin(TSize screen, TSize outer) {
    return {(screen.cx - outer.cx) / 2, (screen.cy - outer.cy - 40) / 2};
}

void CentreDialog(TForm& form) {
    PlaceCentred(form);
    form.OnFrameChange = [](TComponent& sender) { PlaceCentred(static_cast<TForm&>(sender)); };
}

}  // namespace qlx
