/*
 * Places dialogs and loads their icon. The origin comes from a pure function of the screen size
 * and the form's outer size. CentreDialog places the form once, then re-places it each time its
 * frame changes. ShowProgramIcon shows the icon only if the file exists, and swallows any
 * exception from loading it.
 */
#include "dialogs/DialogPlacement.h"

#include "platform/base/Exception.h"
#include "platform/base/Services.h"
#include "png/PNGImage.h"

namespace qlx {

namespace {

TSize PrimaryScreenSize() {
    // With no screen service the size is empty (0 x 0), so the origin comes out negative: minus
    // half the outer size.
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
    // Example: a 1920 x 1080 screen and a 400 x 300 dialog give (760, 370). Taking 40 off the
    // height lifts the dialog 20 pixels. A dialog larger than the screen gets a negative origin,
    // which is not clamped.
    return {(screen.cx - outer.cx) / 2, (screen.cy - outer.cy - 40) / 2};
}

void CentreDialog(TForm& form) {
    PlaceCentred(form);
    // The handler runs on every frame change, not just the first one, so a redrawn frame also
    // re-centres the form.
    form.OnFrameChange = [](TComponent& sender) { PlaceCentred(static_cast<TForm&>(sender)); };
}

void ShowProgramIcon(TImage& image, const std::string& assetDirectory) {
    std::string path = assetDirectory;
    // Adds a separator only when one is missing, so "assets" and "assets/" give the same path.
    if (path.empty() || path.back() != '/') path += '/';
    path += "QLX_ICON.png";
    if (!FileExists(path)) return;
    try {
        TPNGImage icon;
        icon.LoadFromFile(path);
        if (const TPNGBitmap* bitmap = icon.GetBitmap()) image.Picture() = *bitmap;
    } catch (const Exception&) {
    }
}

}  // namespace qlx
