#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Services.h"

namespace qlx {

// The format the audio device was opened with.
struct SoundFormat {
    int Frequency = 0;         // frames per second
    std::uint16_t Format = 0;  // an SDL audio format (AUDIO_S16SYS, ...)
    int Channels = 0;

    bool operator==(const SoundFormat&) const = default;
};

// The sound service on SDL2_mixer. Every SDL call happens on one worker
// thread: opening the device can take seconds (a sound server that is slow
// to answer), and loading a file touches the disk, so the GUI thread only
// hands over the request and goes on. Only one instance may exist at a time
// in a process, since the mixer is process-wide.
//
// Sound files are read only when they are regular files of at most
// MaxSoundFileBytes; anything else loads as nothing. The worker never holds
// up the end of the program: destruction waits for it a short while only,
// and a worker still stuck then (a sound server that does not answer) is
// left to end with the process, on state that it shares and keeps alive.
class SdlSoundService final : public SoundService {
  public:
    // What the device is asked for; the device may settle on another rate or
    // channel count, which DeviceFormat then tells.
    static constexpr int DeviceFrequency = 44100;
    static constexpr int DeviceChannels = 2;
    // Minutes of CD-quality sound; the scenes' sounds are seconds long.
    static constexpr std::size_t MaxSoundFileBytes = std::size_t(64) << 20;
    // How long destruction waits for the worker to finish what it is doing.
    static constexpr std::chrono::milliseconds ShutdownWait{1500};

    SdlSoundService();
    ~SdlSoundService() override;
    SdlSoundService(const SdlSoundService&) = delete;
    SdlSoundService& operator=(const SdlSoundService&) = delete;

    void PlaySound(const char* path, unsigned flags) override;

    // Waits until the worker has carried out (or dropped as replaced) every
    // request made so far. For tests and an orderly shutdown; the scenes
    // never wait for a sound.
    void WaitIdle();

    // The format of the open device; empty while no device is open (before
    // the first sound, or on a machine without audio).
    std::optional<SoundFormat> DeviceFormat() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

std::unique_ptr<SoundService> CreateSdlSoundService();

}  // namespace qlx
