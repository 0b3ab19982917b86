#pragma once

#include "platform/base/Types.h"

namespace qlx {

void RabbitLoader();
void RabbitStartAhead();
void RabbitTick();
void RabbitReset();

// The rabbit's whole state; a test or a benchmark may read it between ticks
// and put the scene into any state it wants to start from.
struct RabbitSceneState {
    TColor RabbitBackColor = clBlack;
    int RabbitX = 0;
    int RabbitY = 0;
    int StopY = 0;
    // 0..41, never 31.
    int RabbitPose = 0;
    // 0 coming down, 1 reached the stop line, 2 standing, 3 wiping while
    // walking left, 4 resting.
    int RabbitMode = 0;
    int PassThrough = 0;
    int PlayBackward = 0;
    int WipeCycles = 0;
    int WipeLimit = 0;
    int ReturnCount = 0;
    int SlackDivisor = 10;
    int RestLength = 5;
};

RabbitSceneState RabbitState();
void SetRabbitState(const RabbitSceneState& state);

}  // namespace qlx
