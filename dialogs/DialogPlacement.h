#pragma once

#include <string>

#include "platform/base/Types.h"
#include "platform/vcl/Components.h"

// Where the program's dialogs appear on the screen.
namespace qlx {

// Where a dialog of the given outer size goes on the screen: centred across,
// and 20 pixels above the vertical centre so that it sits where the eye
// expects a question.
TPoint CentredDialogOrigin(TSize screen, TSize outer);

// Centres the form on the primary screen by its real outer size: the client
// size while no frame is drawn (no window manager, or a dialog over the
// saver that bypasses it), the frame's size once a window manager has drawn
// one. A frame is known only after the window is mapped, so the form is
// centred now and again when its frame becomes known.
void CentreDialog(TForm& form);

// Shows the program's 32 x 32 icon from the asset folder in image. The icon
// is decoration: a missing or damaged file leaves the image empty and the
// dialog working.
void ShowProgramIcon(TImage& image, const std::string& assetDirectory);

}  // namespace qlx
