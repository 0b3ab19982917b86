/*
 * Declares the colour-grid scene's loader, timer tick and state reset.
 */
#pragma once

namespace qlx {

void OldComputerLoader();
void OldComputerTick();
void OldComputerReset();

}  // namespace qlx
