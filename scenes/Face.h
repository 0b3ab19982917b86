#pragma once

namespace qlx {

void FaceLoader();
void FaceTick();
void FaceReset();

// What a test or a benchmark may look at between ticks.
struct FaceSceneState {
    int FaceWidth = 0;
    int FaceHeight = 0;
    int FaceX = 0;
    int FaceY = 0;
    int FaceStage = 0;
    int FaceStep = 1;
    int FaceSoundCount = 0;
};

FaceSceneState FaceState();

}  // namespace qlx
