#pragma once

#include "platform/raster/Bitmap.h"

namespace qlx {

void FrogLoader();
void FrogTick();
void FrogReset();
void FrogStartAhead();

// What a test or a benchmark may look at between ticks.
struct FrogSceneState {
    int CellWidth = 0;
    int CellHeight = 0;
    int MarginX = 0;
    int MarginY = 0;
    int CheckerParity = 0;
    int DanceState = 1;
    int DanceToggle = 0;
    int DanceCount = 0;
    int SlideStep = 0;
    int SlideStepX = 0;
    int SlideStepY = 0;
    int SlideOffsetX = 0;
    int SlideOffsetY = 0;
};

FrogSceneState FrogState();

// Pose k (1..4), scaled to one cell, its background already black.
const TBitmap& FrogPose(int k);

}  // namespace qlx
