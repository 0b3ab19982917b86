#pragma once

#include "platform/base/Types.h"

namespace qlx {

void LogoLoader();
void LogoStartAhead();
void LogoTick();
void LogoReset();

// What a test or a benchmark may look at between ticks.
struct LogoSceneState {
    int LogoSize = 0;
    TColor LogoBackColor = clBlack;
    int LogoX = 0;
    int LogoY = 0;
    int LogoStep = 0;
};

LogoSceneState LogoState();

}  // namespace qlx
