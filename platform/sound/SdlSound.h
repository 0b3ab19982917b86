#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/Services.h"

struct Mix_Chunk;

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
class SdlSoundService final : public SoundService {
public:
    // What the device is asked for; the device may settle on another rate or
    // channel count, which DeviceFormat then tells.
    static constexpr int DeviceFrequency = 44100;
    static constexpr int DeviceChannels = 2;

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

private:
    struct Request {
        bool Stop = false;
        bool Loop = false;
        std::string Path;
        std::uint64_t Serial = 0;
    };

    void Run();
    void Carry(const Request& request);
    bool OpenDevice();
    void CloseDevice();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Request> pending_;  // only the newest request matters
    std::uint64_t submitted_ = 0;
    std::uint64_t done_ = 0;
    bool quit_ = false;
    std::optional<SoundFormat> format_;

    // Worker-only state.
    enum class DeviceState { Closed, Open, Failed };
    DeviceState device_ = DeviceState::Closed;
    struct ChunkDeleter {
        void operator()(::Mix_Chunk* chunk) const;
    };
    std::unique_ptr<::Mix_Chunk, ChunkDeleter> chunk_;

    std::thread worker_;  // last: starts after everything it uses exists
};

std::unique_ptr<SoundService> CreateSdlSoundService();

}  // namespace qlx
