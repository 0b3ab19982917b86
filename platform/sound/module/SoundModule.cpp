// The loadable sound module: the SDL2_mixer service behind one C entry
// point, so that the program maps the audio libraries only when it first
// plays a sound.

#include "platform/sound/SdlSound.h"

extern "C" __attribute__((visibility("default"))) qlx::SoundService* qlx_create_sound_service() {
    return qlx::CreateSdlSoundService().release();
}
