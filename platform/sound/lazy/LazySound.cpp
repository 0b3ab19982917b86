#include "platform/sound/lazy/LazySound.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace qlx {

#ifndef QLX_SOUND_MODULE_NAME
#define QLX_SOUND_MODULE_NAME "qlx-sound.so"
#endif

LazySoundService::LazySoundService(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

LazySoundService::~LazySoundService() {
    // The service's worker and the mixer live in the module: end them first.
    service_.reset();
    // The module stays mapped: the audio libraries it pulled in may have
    // registered handlers of their own (atexit, threads of a sound server's
    // client library) that must not outlive their code.
}

std::vector<std::string> LazySoundService::DefaultCandidates() {
    std::vector<std::string> out;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, std::size_t(n));
        dir.erase(dir.find_last_of('/') + 1);
        out.push_back(dir + QLX_SOUND_MODULE_NAME);
#ifdef QLX_SOUND_MODULE_RELATIVE_PATH
        // An installed copy under any prefix: bin/ beside lib/qlx/.
        out.push_back(dir + QLX_SOUND_MODULE_RELATIVE_PATH);
#endif
    }
#ifdef QLX_SOUND_MODULE_INSTALL_PATH
    out.emplace_back(QLX_SOUND_MODULE_INSTALL_PATH);
#endif
    return out;
}

bool LazySoundService::Load() {
    if (tried_) return service_ != nullptr;
    tried_ = true;
    using Create = SoundService* (*)();
    for (const std::string& file : candidates_) {
        // A plain file only: the path is absolute, so no search path applies.
        if (file.empty() || file.front() != '/') continue;
        void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) continue;
        auto create = reinterpret_cast<Create>(dlsym(h, EntryPoint));
        SoundService* made = nullptr;
        if (create) {
            try {
                made = create();
            } catch (...) {
                made = nullptr;
            }
        }
        if (!made) {
            dlclose(h);
            continue;
        }
        handle_ = h;
        service_.reset(made);
        return true;
    }
    return false;
}

void LazySoundService::PlaySound(const char* path, unsigned flags) {
    // Stopping when nothing was ever played needs no audio at all.
    if (!service_ && !path) return;
    if (!Load()) return;
    service_->PlaySound(path, flags);
}

}  // namespace qlx
