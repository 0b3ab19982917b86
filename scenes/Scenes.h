#pragma once

// The scenes the saver window can run, and their loader and tick. A scene
// is a pair of plain functions: the loader runs once when the window is
// built, the tick on every timer event.
namespace qlx {

enum class SceneKind {
    OldComputerScene,
    CircuitScene,
    FrogScene,
    RabbitScene,
    MultiplyScene,
    LogoScene,
    FaceScene,
};

struct SceneFunctions {
    void (*Loader)() = nullptr;
    void (*Tick)() = nullptr;
    // Puts the scene's own state back to its start-of-program values.
    void (*Reset)() = nullptr;
    // Starts, on other threads and long before the loader runs, the work it
    // will need: decoding its large pictures (the loader still takes them,
    // and meets any error, in its own order) or making the memory of a
    // full-screen work bitmap. Null when it has nothing to start.
    void (*StartAhead)() = nullptr;
};

// The loader and tick of a scene; null members when it is not built yet.
SceneFunctions SceneFor(SceneKind kind);

}  // namespace qlx
