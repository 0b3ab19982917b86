#include "scenes/Scenes.h"

#include "scenes/Frog.h"
#include "scenes/OldComputer.h"

namespace qlx {

SceneFunctions SceneFor(SceneKind kind) {
    switch (kind) {
        case SceneKind::OldComputerScene:
            return {OldComputerLoader, OldComputerTick, OldComputerReset};
        case SceneKind::FrogScene: return {FrogLoader, FrogTick, FrogReset};
        default:
            return {};
    }
}

}  // namespace qlx
