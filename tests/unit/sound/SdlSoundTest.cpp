// The sound service against SDL's disk audio driver, which writes every mixed
// sample to a file in real time: what the service played can then be read
// back and checked as a sequence of tones and silences.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Services.h"
#include "platform/sound/SdlSound.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A square wave of constant amplitude: every 10 ms window of it has the same
// mean level and the same number of sign changes, so a window tells which
// tone it belongs to. Lengths are whole periods, so a loop joins seamlessly.
struct Tone {
    char Label;
    int Hertz;
    int Amplitude;
    double Seconds;
};
constexpr Tone ToneA{'A', 1000, 6000, 0.30};
constexpr Tone ToneB{'B', 300, 14000, 0.45};
constexpr char Silence = '-';
constexpr char Unknown = '?';

const SoundFormat ExpectedFormat{SdlSoundService::DeviceFrequency, AUDIO_S16SYS,
                                 SdlSoundService::DeviceChannels};

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit PCM WAV file in the device's own format, so the mixer plays the
// samples unchanged.
void WriteWav(const fs::path& path, const Tone& tone) {
    const int rate = ExpectedFormat.Frequency;
    const int channels = ExpectedFormat.Channels;
    const int frames = static_cast<int>(std::lround(tone.Seconds * rate));
    std::string data;
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * tone.Hertz * i / rate;
        const int value = std::sin(phase) >= 0 ? tone.Amplitude : -tone.Amplitude;
        for (int c = 0; c < channels; ++c) PutLe(data, static_cast<std::uint16_t>(value), 2);
    }
    std::string file = "RIFF";
    PutLe(file, 36 + static_cast<std::uint32_t>(data.size()), 4);
    file += "WAVEfmt ";
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);  // PCM
    PutLe(file, channels, 2);
    PutLe(file, rate, 4);
    PutLe(file, rate * channels * 2, 4);
    PutLe(file, channels * 2, 2);
    PutLe(file, 16, 2);
    file += "data";
    PutLe(file, static_cast<std::uint32_t>(data.size()), 4);
    file += data;
    std::ofstream(path, std::ios::binary) << file;
}

struct Stretch {
    char Label;
    double Seconds;
};

char Classify(const std::int16_t* samples, int frames, int channels, int rate) {
    double level = 0;
    int signChanges = 0;
    int lastSign = 0;
    for (int i = 0; i < frames; ++i) {
        const int s = samples[i * channels];  // the left channel is enough
        level += std::abs(s);
        const int sign = (s > 0) - (s < 0);
        if (sign != 0 && lastSign != 0 && sign != lastSign) ++signChanges;
        if (sign != 0) lastSign = sign;
    }
    level /= frames;
    if (level < 64) return Silence;
    for (const Tone& tone : {ToneA, ToneB}) {
        const double expectedChanges = 2.0 * tone.Hertz * frames / rate;
        if (std::abs(level - tone.Amplitude) < 0.1 * tone.Amplitude &&
            std::abs(signChanges - expectedChanges) <= 2)
            return tone.Label;
    }
    return Unknown;
}

// The output as runs of one label each, in 10 ms windows. Runs shorter than
// a few windows are the seams where one sound meets the next (a window half
// one tone, half another; a mixing buffer of silence between halt and play)
// and are left out.
std::vector<Stretch> Runs(const std::vector<char>& bytes) {
    const int channels = ExpectedFormat.Channels;
    const int rate = ExpectedFormat.Frequency;
    const int window = rate / 100;
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    const std::size_t frames = bytes.size() / (2 * channels);
    std::vector<Stretch> raw;
    for (std::size_t at = 0; at + window <= frames; at += window) {
        const char label = Classify(samples + at * channels, window, channels, rate);
        if (!raw.empty() && raw.back().Label == label)
            raw.back().Seconds += 0.01;
        else
            raw.push_back({label, 0.01});
    }
    std::vector<Stretch> runs;
    for (const Stretch& run : raw) {
        if (run.Seconds < 0.055) continue;
        if (!runs.empty() && runs.back().Label == run.Label)
            runs.back().Seconds += run.Seconds;
        else
            runs.push_back(run);
    }
    return runs;
}

// The labels in order, with leading silence left out: when it starts depends
// on how fast the device opened, not on the service.
std::string Pattern(const std::vector<Stretch>& runs) {
    std::string pattern;
    for (const Stretch& run : runs) {
        if (pattern.empty() && run.Label == Silence) continue;
        pattern += run.Label;
    }
    return pattern;
}

std::string Describe(const std::vector<Stretch>& runs) {
    std::string text;
    for (const Stretch& run : runs) text += run.Label + std::to_string(run.Seconds) + " ";
    return text;
}

bool EndsWith(const std::vector<Stretch>& runs, char label, double seconds) {
    return !runs.empty() && runs.back().Label == label && runs.back().Seconds >= seconds;
}

// Generous: the disk driver writes in real time and the machine is shared.
template <class Probe>
bool Eventually(Probe probe) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return probe();
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qlx-sound-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

class SdlSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIODELAY");  // keep real-time pacing
        WriteWav(soundA_, ToneA);
        WriteWav(soundB_, ToneB);
        sound_ = std::make_unique<SdlSoundService>();
    }

    void TearDown() override { Platform().Sound = nullptr; }

    std::vector<char> ReadOutput() const {
        std::ifstream in(output_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<Stretch> Output() const { return Runs(ReadOutput()); }

    // Closes the device, so the output file is complete.
    std::vector<Stretch> Finish() {
        sound_.reset();
        return Output();
    }

    void Play(const fs::path& path, unsigned flags) { sound_->PlaySound(path.c_str(), flags); }

    TempDir dir_;
    fs::path output_ = dir_.Path() / "out.raw";
    fs::path soundA_ = dir_.Path() / "a.wav";
    fs::path soundB_ = dir_.Path() / "b.wav";
    std::unique_ptr<SdlSoundService> sound_;
};

TEST_F(SdlSoundTest, PlaysOnceThroughTheProgramsShortcutThenFallsSilent) {
    Platform().Sound = sound_.get();
    sndPlaySound(soundA_.c_str(), SND_ASYNC);
    sound_->WaitIdle();
    EXPECT_EQ(sound_->DeviceFormat(), ExpectedFormat);
    ASSERT_TRUE(Eventually([&] {
        const auto runs = Output();
        return Pattern(runs) == "A-" && EndsWith(runs, '-', 0.5);
    })) << Describe(Output());

    const std::vector<Stretch> runs = Finish();
    ASSERT_EQ(Pattern(runs), "A-") << Describe(runs);
    EXPECT_NEAR(runs[runs.size() - 2].Seconds, ToneA.Seconds, 0.03);
}

TEST_F(SdlSoundTest, LoopRepeatsUntilStoppedByANullName) {
    Play(soundA_, SND_ASYNC | SND_LOOP);
    ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), 'A', 4 * ToneA.Seconds); }))
        << Describe(Output());
    sound_->PlaySound(nullptr, SND_ASYNC);
    sound_->WaitIdle();
    ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), '-', 0.5); })) << Describe(Output());

    const std::vector<Stretch> runs = Finish();
    ASSERT_EQ(Pattern(runs), "A-") << Describe(runs);
    EXPECT_GE(runs[runs.size() - 2].Seconds, 4 * ToneA.Seconds);
}

TEST_F(SdlSoundTest, NewRequestReplacesTheLoopPlaying) {
    Play(soundA_, SND_ASYNC | SND_LOOP);
    ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), 'A', 2 * ToneA.Seconds); }))
        << Describe(Output());
    Play(soundB_, SND_ASYNC);
    ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), '-', 0.5); })) << Describe(Output());

    const std::vector<Stretch> runs = Finish();
    ASSERT_EQ(Pattern(runs), "AB-") << Describe(runs);
    EXPECT_NEAR(runs[runs.size() - 2].Seconds, ToneB.Seconds, 0.03);
}

// Each unplayable request still ends the loop playing, and the service goes
// on playing good files afterwards.
TEST_F(SdlSoundTest, UnplayableFilesAreSilence) {
    const fs::path missing = dir_.Path() / "missing.wav";
    const fs::path folder = dir_.Path() / "folder.wav";
    fs::create_directory(folder);
    const fs::path empty = dir_.Path() / "empty.wav";
    std::ofstream(empty, std::ios::binary).flush();
    const fs::path text = dir_.Path() / "text.wav";
    std::ofstream(text, std::ios::binary) << "this is not a sound file at all\n";
    const fs::path badCodec = dir_.Path() / "codec.wav";
    {
        std::string file = "RIFF";
        PutLe(file, 36 + 64, 4);
        file += "WAVEfmt ";
        PutLe(file, 16, 4);
        PutLe(file, 0x7777, 2);  // no such encoding
        PutLe(file, 2, 2);
        PutLe(file, 44100, 4);
        PutLe(file, 44100 * 4, 4);
        PutLe(file, 4, 2);
        PutLe(file, 16, 2);
        file += "data";
        PutLe(file, 64, 4);
        file += std::string(64, '\x55');
        std::ofstream(badCodec, std::ios::binary) << file;
    }

    std::string expected;
    for (const fs::path& bad : {missing, folder, empty, text, badCodec}) {
        SCOPED_TRACE(bad.filename().string());
        Play(soundA_, SND_ASYNC | SND_LOOP);
        expected += 'A';
        ASSERT_TRUE(Eventually([&] {
            const auto runs = Output();
            return Pattern(runs) == expected && EndsWith(runs, 'A', 0.4);
        })) << Describe(Output());
        EXPECT_NO_THROW(Play(bad, SND_ASYNC));
        sound_->WaitIdle();
        expected += '-';
        ASSERT_TRUE(Eventually([&] {
            const auto runs = Output();
            return Pattern(runs) == expected && EndsWith(runs, '-', 0.3);
        })) << Describe(Output());
    }
    Play(soundB_, SND_ASYNC);
    ASSERT_TRUE(Eventually([&] { return Pattern(Output()) == expected + "B-"; }))
        << Describe(Output());
    EXPECT_EQ(Pattern(Finish()), "A-A-A-A-A-B-");
}

// SDL's event layer would take SIGTERM and SIGINT for a quit event that no
// one reads, and the saver could then not be ended from outside.
TEST_F(SdlSoundTest, OpenDeviceLeavesTerminationSignalsAlone) {
    struct sigaction termBefore {}, intBefore {}, termAfter {}, intAfter {};
    ::sigaction(SIGTERM, nullptr, &termBefore);
    ::sigaction(SIGINT, nullptr, &intBefore);
    Play(soundA_, SND_ASYNC | SND_LOOP);
    sound_->WaitIdle();
    ASSERT_EQ(sound_->DeviceFormat(), ExpectedFormat);
    ::sigaction(SIGTERM, nullptr, &termAfter);
    ::sigaction(SIGINT, nullptr, &intAfter);
    EXPECT_EQ(termAfter.sa_handler, termBefore.sa_handler);
    EXPECT_EQ(intAfter.sa_handler, intBefore.sa_handler);
}

// The device's output is a pipe that nobody reads yet, so opening it blocks
// exactly like a sound server that is slow to answer. The caller must not
// notice; once the device is up, the newest request is the one heard.
TEST_F(SdlSoundTest, SlowDeviceOpenNeverHoldsUpTheCaller) {
    const fs::path pipe = dir_.Path() / "device.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);

    auto requests = std::async(std::launch::async, [&] {
        Play(dir_.Path() / "missing.wav", SND_ASYNC);
        Play(soundA_, SND_ASYNC | SND_LOOP);
        Play(soundB_, SND_ASYNC);
    });
    const bool returned = requests.wait_for(10s) == std::future_status::ready;

    // Unblock the device in any case, so that a failure cannot hang the run.
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::mutex mutex;
    std::vector<char> played;
    std::thread drain([&] {
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex);
            played.insert(played.end(), buffer, buffer + n);
        }
    });
    auto heard = [&] {
        std::lock_guard lock(mutex);
        return Runs(played);
    };

    EXPECT_TRUE(returned) << "PlaySound waited for the device to open";
    requests.get();
    sound_->WaitIdle();
    EXPECT_TRUE(Eventually([&] { return EndsWith(heard(), '-', 0.5); })) << Describe(heard());
    sound_.reset();  // closes the pipe's writing end, which ends the drain
    drain.join();
    ::close(fd);

    const std::string pattern = Pattern(heard());
    // The loop may have started before the last request reached the worker.
    EXPECT_TRUE(pattern == "B-" || pattern == "AB-") << Describe(heard());
}

// Opens a FIFO's other end once, so whatever waits on it goes on; a test
// that failed must still end.
void ReleaseFifo(const fs::path& fifo) {
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) ::close(w);
}

// A FIFO would block the worker for ever, /dev/zero would never end, and a
// regular file past the limit is no sound of ours: each loads as nothing,
// at once, and ends the sound that was playing like any unreadable file.
TEST_F(SdlSoundTest, OnlyRegularFilesOfBoundedSizeAreLoaded) {
    const fs::path fifo = dir_.Path() / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir_.Path() / "zero.wav";
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = dir_.Path() / "huge.wav";
    fs::copy_file(soundB_, huge);
    fs::resize_file(huge, SdlSoundService::MaxSoundFileBytes + 1);

    std::string expected;
    for (const fs::path& bad : {fifo, zero, huge}) {
        SCOPED_TRACE(bad);
        Play(soundA_, SND_ASYNC | SND_LOOP);
        sound_->WaitIdle();
        expected += 'A';
        ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), 'A', 0.4); })) << Describe(Output());
        Play(bad, SND_ASYNC);
        auto idle = std::async(std::launch::async, [&] { sound_->WaitIdle(); });
        if (idle.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the worker is stuck on " << bad;
            ReleaseFifo(fifo);
        }
        idle.get();
        expected += '-';
        ASSERT_TRUE(Eventually([&] { return EndsWith(Output(), '-', 0.3); })) << Describe(Output());
    }
    Play(soundB_, SND_ASYNC);
    ASSERT_TRUE(Eventually([&] { return Pattern(Output()) == expected + "B-"; }))
        << Describe(Output());
}

// The device is a FIFO that nobody reads, so opening it never returns, as
// with a sound server that hangs. The program must still be able to end.
TEST_F(SdlSoundTest, StuckWorkerNeverHoldsUpTheEnd) {
    const fs::path pipe = dir_.Path() / "device.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    sound_.reset();
    ::setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
    sound_ = std::make_unique<SdlSoundService>();
    Play(soundA_, SND_ASYNC | SND_LOOP);
    std::this_thread::sleep_for(200ms);  // the worker is inside the open now

    const auto start = std::chrono::steady_clock::now();
    auto ended = std::async(std::launch::async, [&] { sound_.reset(); });
    const bool returned = ended.wait_for(SdlSoundService::ShutdownWait + 3s) ==
                          std::future_status::ready;
    EXPECT_TRUE(returned) << "destruction waited for the stuck worker";
    if (returned) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, SdlSoundService::ShutdownWait + 1s);
    }

    // Let the orphaned worker finish before the next test opens SDL again:
    // it closes the device, which ends this read.
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[8192];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    ended.get();
}

TEST(SdlSoundNoDevice, MachineWithoutAudioIsSilenceAndLeavesSdlReusable) {
    TempDir dir;
    const fs::path sound = dir.Path() / "a.wav";
    WriteWav(sound, ToneA);
    ::setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    {
        SdlSoundService service;
        EXPECT_NO_THROW(service.PlaySound(sound.c_str(), SND_ASYNC | SND_LOOP));
        service.WaitIdle();
        EXPECT_FALSE(service.DeviceFormat());
        EXPECT_NO_THROW(service.PlaySound(sound.c_str(), SND_ASYNC));
        EXPECT_NO_THROW(service.PlaySound(nullptr, SND_ASYNC));
        service.WaitIdle();
        EXPECT_FALSE(service.DeviceFormat());
    }

    // The failed attempt left nothing half open behind it.
    const fs::path output = dir.Path() / "out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    SdlSoundService service;
    service.PlaySound(sound.c_str(), SND_ASYNC);
    service.WaitIdle();
    EXPECT_EQ(service.DeviceFormat(), ExpectedFormat);
}

}  // namespace
}  // namespace qlx
