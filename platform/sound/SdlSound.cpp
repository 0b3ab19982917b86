#include "platform/sound/SdlSound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <utility>

namespace qlx {

namespace {

// Frames per mixing buffer: about 23 ms at 44.1 kHz, short enough that a new
// request is heard at once, long enough not to stutter on a busy machine.
constexpr int ChunkFrames = 1024;

}  // namespace

void SdlSoundService::ChunkDeleter::operator()(::Mix_Chunk* chunk) const {
    Mix_FreeChunk(chunk);
}

SdlSoundService::SdlSoundService() {
    worker_ = std::thread(&SdlSoundService::Run, this);
}

SdlSoundService::~SdlSoundService() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void SdlSoundService::PlaySound(const char* path, unsigned flags) {
    Request request;
    request.Stop = path == nullptr;
    request.Loop = (flags & SND_LOOP) != 0;
    if (path) request.Path = path;
    {
        std::lock_guard lock(mutex_);
        request.Serial = ++submitted_;
        // A request the worker has not started yet would be cut off by this
        // one at once, so it is dropped unheard.
        pending_ = std::move(request);
    }
    wake_.notify_one();
}

void SdlSoundService::WaitIdle() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = submitted_;
    idle_.wait(lock, [&] { return done_ >= target; });
}

std::optional<SoundFormat> SdlSoundService::DeviceFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void SdlSoundService::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || pending_.has_value(); });
            if (quit_) break;
            request = std::move(*pending_);
            pending_.reset();
        }
        Carry(request);
        {
            std::lock_guard lock(mutex_);
            done_ = request.Serial;
        }
        idle_.notify_all();
    }
    CloseDevice();
    // SDL keeps per-thread error text that only this call frees.
    SDL_TLSCleanup();
    {
        std::lock_guard lock(mutex_);
        done_ = submitted_;
    }
    idle_.notify_all();
}

void SdlSoundService::Carry(const Request& request) {
    if (request.Stop) {
        // Stopping needs no device: with none open, nothing is playing.
        if (device_ == DeviceState::Open) Mix_HaltChannel(-1);
        chunk_.reset();
        return;
    }
    if (device_ == DeviceState::Closed) {
        // One attempt only: a machine without audio stays silent for the run
        // instead of paying for a failing open on every sound.
        device_ = OpenDevice() ? DeviceState::Open : DeviceState::Failed;
    }
    if (device_ != DeviceState::Open) return;

    // The file is simply tried; a missing or unreadable one loads as nothing,
    // and the request still ends the sound that was playing. The old sound
    // goes on while the new file loads, so the switch has no extra gap.
    std::unique_ptr<::Mix_Chunk, ChunkDeleter> next(Mix_LoadWAV(request.Path.c_str()));
    Mix_HaltChannel(-1);
    chunk_ = std::move(next);
    if (chunk_) Mix_PlayChannel(0, chunk_.get(), request.Loop ? -1 : 0);
}

bool SdlSoundService::OpenDevice() {
    // Audio brings up SDL's event layer, which by default takes over SIGINT
    // and SIGTERM to queue a quit event nobody here reads; the saver must
    // still end when the desktop or the user sends those.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(DeviceFrequency, AUDIO_S16SYS, DeviceChannels, ChunkFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // One channel: the mixer itself then holds at most one sound.
    Mix_AllocateChannels(1);

    SoundFormat format;
    Mix_QuerySpec(&format.Frequency, &format.Format, &format.Channels);
    std::lock_guard lock(mutex_);
    format_ = format;
    return true;
}

void SdlSoundService::CloseDevice() {
    if (device_ == DeviceState::Open) {
        Mix_HaltChannel(-1);
        chunk_.reset();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard lock(mutex_);
        format_.reset();
    }
    device_ = DeviceState::Closed;
}

std::unique_ptr<SoundService> CreateSdlSoundService() {
    return std::make_unique<SdlSoundService>();
}

}  // namespace qlx
