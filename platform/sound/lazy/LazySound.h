#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Services.h"

namespace qlx {

// The sound service the program starts with: the audio libraries are a
// large share of what the loader has to map at start-up, and the default
// settings play nothing, so they are loaded from a module the first time a
// sound is asked for. A module that is missing or does not load means
// silence, never an error.
class LazySoundService final : public SoundService {
  public:
    // The module's entry point: makes the real service.
    static constexpr const char* EntryPoint = "qlx_create_sound_service";

    // The module is looked for in these files, first found first.
    explicit LazySoundService(std::vector<std::string> candidates = DefaultCandidates());
    ~LazySoundService() override;
    LazySoundService(const LazySoundService&) = delete;
    LazySoundService& operator=(const LazySoundService&) = delete;

    void PlaySound(const char* path, unsigned flags) override;

    // Whether the module has been loaded (for tests).
    bool Loaded() const { return service_ != nullptr; }

    // Next to the running program (a build tree), then where it is installed.
    static std::vector<std::string> DefaultCandidates();

  private:
    bool Load();

    std::vector<std::string> candidates_;
    bool tried_ = false;
    void* handle_ = nullptr;
    // Declared after the handle: destroyed before the module is closed.
    std::unique_ptr<SoundService> service_;
};

}  // namespace qlx
