/*
 * Maps each scene kind to the functions the saver window calls for it. The old computer, circuit
 * and face scenes have nothing to start early, so their tables leave StartAhead null; the other
 * four scenes fill all four members.
 */
#include "scenes/Scenes.h"

#include "scenes/Circuit.h"
#include "scenes/Face.h"
#include "scenes/Frog.h"
#include "scenes/Logo.h"
#include "scenes/Multiply.h"
#include "scenes/OldComputer.h"
#include "scenes/Rabbit.h"

namespace qlx {

SceneFunctions SceneFor(SceneKind kind) {
    switch (kind) {
        case SceneKind::OldComputerScene:
            return {OldComputerLoader, OldComputerTick, OldComputerReset};
        case SceneKind::FrogScene:
            return {FrogLoader, FrogTick, FrogReset, FrogStartAhead};
        case SceneKind::RabbitScene:
            return {RabbitLoader, RabbitTick, RabbitReset, RabbitStartAhead};
        case SceneKind::CircuitScene:
            return {CircuitLoader, CircuitTick, CircuitReset};
        case SceneKind::MultiplyScene:
            return {MultiplyLoader, MultiplyTick, MultiplyReset, MultiplyStartAhead};
        case SceneKind::FaceScene:
            return {FaceLoader, FaceTick, FaceReset};
        case SceneKind::LogoScene:
            return {LogoLoader, LogoTick, LogoReset, LogoStartAhead};
        // A value outside the listed kinds gets a table with every member null, the same answer
        // the header gives for a scene not built yet.
        default:
            return {};
    }
}

}  // namespace qlx
