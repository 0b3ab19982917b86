#include "platform/sound/SdlSound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/RegularFile.h"

namespace qlx {

namespace {

// Frames per mixing buffer: about 23 ms at 44.1 kHz, short enough that a new
// request is heard at once, long enough not to stutter on a busy machine.
constexpr int ChunkFrames = 1024;

struct ChunkDeleter {
    void operator()(::Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<::Mix_Chunk, ChunkDeleter>;

// The sound in the file at path, or nothing. Only a regular file of
// bounded size is read: a FIFO would block the worker for ever, a device
// like /dev/zero would fill the memory.
ChunkPtr LoadSound(const std::string& path) {
    FileBytes bytes;
    if (ReadRegularFile(path, SdlSoundService::MaxSoundFileBytes, bytes) != RegularFileStatus::Ok)
        return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.Data.get(), static_cast<int>(bytes.Size));
    if (!rw) return nullptr;
    // The chunk keeps decoded samples of its own; the file's bytes go now.
    return ChunkPtr(Mix_LoadWAV_RW(rw, 1));
}

}  // namespace

// Everything the worker touches. The service and the worker share it, so a
// worker that outlives the service still works on live memory.
struct SdlSoundService::State {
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

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<Request> pending;  // only the newest request matters
    std::uint64_t submitted = 0;
    std::uint64_t done = 0;
    bool quit = false;
    bool finished = false;  // the worker has closed everything and returns
    std::optional<SoundFormat> format;

    // Worker-only state.
    enum class DeviceState { Closed, Open, Failed };
    DeviceState device = DeviceState::Closed;
    ChunkPtr chunk;
};

SdlSoundService::SdlSoundService() : state_(std::make_shared<State>()) {
    std::thread([state = state_] { state->Run(); }).detach();
}

SdlSoundService::~SdlSoundService() {
    std::unique_lock lock(state_->mutex);
    state_->quit = true;
    state_->pending.reset();
    state_->wake.notify_all();
    // A worker stuck in the sound server keeps its share of the state and
    // ends with the process; the program does not wait for it.
    state_->idle.wait_for(lock, ShutdownWait, [&] { return state_->finished; });
}

void SdlSoundService::PlaySound(const char* path, unsigned flags) {
    State::Request request;
    request.Stop = path == nullptr;
    request.Loop = (flags & SND_LOOP) != 0;
    if (path) request.Path = path;
    {
        std::lock_guard lock(state_->mutex);
        request.Serial = ++state_->submitted;
        // A request the worker has not started yet would be cut off by this
        // one at once, so it is dropped unheard.
        state_->pending = std::move(request);
    }
    state_->wake.notify_one();
}

void SdlSoundService::WaitIdle() {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t target = state_->submitted;
    state_->idle.wait(lock, [&] { return state_->done >= target; });
}

std::optional<SoundFormat> SdlSoundService::DeviceFormat() const {
    std::lock_guard lock(state_->mutex);
    return state_->format;
}

void SdlSoundService::State::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return quit || pending.has_value(); });
            if (quit) break;
            request = std::move(*pending);
            pending.reset();
        }
        Carry(request);
        {
            std::lock_guard lock(mutex);
            done = request.Serial;
        }
        idle.notify_all();
    }
    CloseDevice();
    // SDL keeps per-thread error text that only this call frees.
    SDL_TLSCleanup();
    {
        std::lock_guard lock(mutex);
        done = submitted;
        finished = true;
    }
    idle.notify_all();
}

void SdlSoundService::State::Carry(const Request& request) {
    if (request.Stop) {
        // Stopping needs no device: with none open, nothing is playing.
        if (device == DeviceState::Open) Mix_HaltChannel(-1);
        chunk.reset();
        return;
    }
    if (device == DeviceState::Closed) {
        // One attempt only: a machine without audio stays silent for the run
        // instead of paying for a failing open on every sound.
        device = OpenDevice() ? DeviceState::Open : DeviceState::Failed;
    }
    if (device != DeviceState::Open) return;

    // The file is simply tried; a missing or unreadable one loads as nothing,
    // and the request still ends the sound that was playing. The old sound
    // goes on while the new file loads, so the switch has no extra gap.
    ChunkPtr next = LoadSound(request.Path);
    Mix_HaltChannel(-1);
    chunk = std::move(next);
    if (chunk) Mix_PlayChannel(0, chunk.get(), request.Loop ? -1 : 0);
}

bool SdlSoundService::State::OpenDevice() {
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

    SoundFormat opened;
    Mix_QuerySpec(&opened.Frequency, &opened.Format, &opened.Channels);
    std::lock_guard lock(mutex);
    format = opened;
    return true;
}

void SdlSoundService::State::CloseDevice() {
    if (device == DeviceState::Open) {
        Mix_HaltChannel(-1);
        chunk.reset();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard lock(mutex);
        format.reset();
    }
    device = DeviceState::Closed;
}

std::unique_ptr<SoundService> CreateSdlSoundService() {
    return std::make_unique<SdlSoundService>();
}

}  // namespace qlx
