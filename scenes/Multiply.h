#pragma once

namespace qlx {

// The cat (refined) or poop (vulgar) pictures that pile up, or jump about,
// on a blue screen: one more copy every two seconds.
void MultiplyLoader();
void MultiplyTick();
void MultiplyReset();
void MultiplyStartAhead();

// Cuts the picture (WorkBitmap3) into the frame (WorkBitmap2) at
// (PictureX, PictureY): its mask half darkens the figure's place to black,
// then its figure half is added into that hole.
void StampPicture();

// What a test or a benchmark may look at between ticks.
struct MultiplySceneState {
    int SplitRow = 0;
    int PictureRight = 0;
    int PictureX = 0;
    int PictureY = 0;
    // The running variant: 1 refined, 2 vulgar.
    int Variant = 1;
};

MultiplySceneState MultiplyState();

}  // namespace qlx
