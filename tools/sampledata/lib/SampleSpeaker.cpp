/*
 * Turns sentences into 16-bit samples by forking a process for each line, which runs espeak-ng and
 * sends the result back through a pipe. The bytes on the pipe are a head of three 32-bit numbers
 * (outcome, rate, count) followed by the samples, and both reading paths rely on that layout.
 * SpeakAhead runs several such processes at once and keeps their results in gSaid. Speak takes a
 * kept result out of that map or, when there is none, runs one process itself and turns its
 * outcome into an exception. Both resample to the rate the caller asked for.
 */
#include "tools/sampledata/lib/SampleSpeaker.h"

#include "tools/sampledata/lib/SampleDataError.h"

#include <espeak-ng/speak_lib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <poll.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the speaking process reports before its samples.
enum class Outcome : int32_t { Said = 0, NoStart = 1, NoVoice = 2, NotSaid = 3 };

// Set only after the fork, so in the building process it stays null.
std::vector<int16_t>* gSamples = nullptr;  // the line being spoken (in the speaking process)

// Called by espeak-ng with one block of samples after another; the blocks are joined in order.
int Collect(short* wav, int count, espeak_EVENT*)
{
    // espeak-ng marks the end of the synthesis with a null block, which must not be inserted.
    if (wav && gSamples && count > 0)
        gSamples->insert(gSamples->end(), wav, wav + count);
    // Zero tells espeak-ng to go on; any other value would break off the synthesis.
    return 0;
}

// Loops because a pipe may take only part of a large block at a time; a write interrupted by a
// signal is tried again.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Writes outcome, rate, count and samples to the pipe and ends the speaking process.
[[noreturn]] void Finish(int fd, Outcome outcome, int32_t rate, const std::vector<int16_t>& samples)
{
    // The count is in samples, not bytes: 1000 samples make a message of 12 + 2000 bytes.
    const int32_t head[3] = {int32_t(outcome), rate, int32_t(samples.size())};
    const bool ok = WriteAll(fd, head, sizeof head) &&
                    (samples.empty() || WriteAll(fd, samples.data(), samples.size() * sizeof(int16_t)));
    ::_exit(ok ? 0 : 1);
}

// In the speaking process: starts espeak-ng and says the line.
[[noreturn]] void SpeakInChild(int fd, const std::string& text, const std::string& voice, int32_t pitch, int32_t speed)
{
    std::vector<int16_t> samples;
    // Synchronous output hands the samples to the callback instead of playing them. Without the
    // DONT_EXIT flag espeak-ng would end the process itself when its data is absent, and NoStart
    // would never be reported.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        Finish(fd, Outcome::NoStart, 0, samples);
    espeak_SetSynthCallback(&Collect);
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        Finish(fd, Outcome::NoVoice, rate, samples);
    espeak_SetParameter(espeakRATE, speed, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    std::srand(1);  // espeak-ng draws on the C library's random numbers
    gSamples = &samples;
    // The size counts the terminating zero, hence the + 1.
    const espeak_ERROR said = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, nullptr);
    espeak_Synchronize();
    Finish(fd, said == EE_OK && !samples.empty() ? Outcome::Said : Outcome::NotSaid, rate, samples);
}

// Counterpart of WriteAll: false when the pipe ends before `size` bytes have come, which is how a
// process that died early shows itself.
bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Linear interpolation from one rate to another.
std::vector<int16_t> Resample(const std::vector<int16_t>& in, int32_t from, int32_t to)
{
    if (from == to || in.empty())
        return in;
    // The duration stays the same while the count changes: 1000 samples at 22050 become 500 at
    // 11025.
    const size_t n = size_t(double(in.size()) * to / from);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Position of output sample i in the input. From 22050 to 44100, i = 3 gives 1.5, so the
        // result lies halfway between in[1] and in[2].
        const double at = double(i) * from / to;
        const size_t j = size_t(at);
        const double t = at - double(j);
        // Both indexes are held to the last sample, since j + 1 runs past the end for the final
        // outputs.
        const double a = in[std::min(j, in.size() - 1)];
        const double b = in[std::min(j + 1, in.size() - 1)];
        out[i] = int16_t(a + (b - a) * t);
    }
    return out;
}

using LineKey = std::tuple<std::string, std::string, int32_t, int32_t, int32_t>;  // text, voice, pitch, speed, rate

// Guards gSaid, and is held for the whole of SpeakAhead and Speak, so a Speak from another thread
// waits until the lines said ahead are finished.
std::mutex gMutex;
std::map<LineKey, std::vector<int16_t>> gSaid;  // lines said ahead, until asked for

// A speaking process and what it has written so far.
struct Speaking {
    pid_t pid = -1;
    int fd = -1;
    std::string bytes;
};

// Forks a process for one line and leaves the pipe's reading end in `out`, which is untouched on
// failure. The child never returns from SpeakInChild. The parent has to close its own writing end,
// or reading would never come to an end of file.
bool Start(const SampleSpeaker::Line& line, Speaking& out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        SpeakInChild(fds[1], line.text, line.voice, line.pitch, line.speed);
    }
    ::close(fds[1]);
    out.pid = child;
    out.fd = fds[0];
    return true;
}

// The samples of a speaking process that has finished, at `rate`; false when it failed.
bool Collected(Speaking& s, int32_t rate, std::vector<int16_t>& samples)
{
    ::close(s.fd);
    int status = 0;
    while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t head[3];
    // A process that was killed, reported a failed write or left less than a whole head has
    // nothing usable.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || s.bytes.size() < sizeof head)
        return false;
    std::memcpy(head, s.bytes.data(), sizeof head);
    // The byte count must match the head exactly, so a message cut short is refused rather than
    // padded.
    if (Outcome(head[0]) != Outcome::Said || head[2] < 0 ||
        s.bytes.size() != sizeof head + size_t(head[2]) * sizeof(int16_t))
        return false;
    std::vector<int16_t> own(static_cast<size_t>(head[2]));
    std::memcpy(own.data(), s.bytes.data() + sizeof head, own.size() * sizeof(int16_t));
    samples = Resample(own, head[1], rate);
    return true;
}

}  // namespace

void SampleSpeaker::SpeakAhead(const std::vector<Line>& lines, int32_t rate, int32_t parallel)
{
    std::lock_guard lock(gMutex);
    std::vector<std::pair<const Line*, Speaking>> running;
    size_t next = 0;
    while (next < lines.size() || !running.empty()) {
        // At least one process is allowed even when `parallel` is zero or negative; otherwise the
        // loop would never advance.
        while (next < lines.size() && int32_t(running.size()) < std::max(1, parallel)) {
            const Line& line = lines[next++];
            const LineKey key{line.text, line.voice, line.pitch, line.speed, rate};
            // Already kept from an earlier call or an earlier process of this one.
            if (gSaid.count(key))
                continue;
            Speaking s;
            if (Start(line, s))
                running.emplace_back(&line, std::move(s));
        }
        // Here no lines are left to start either, so the outer loop ends; polling an empty list
        // without a timeout would block for good.
        if (running.empty())
            continue;
        std::vector<pollfd> fds;
        for (auto& [line, s] : running)
            fds.push_back({s.fd, POLLIN, 0});
        // After an interrupted poll the revents are still zero, so the pass below does nothing and
        // the poll is repeated.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        // Goes backwards so that erasing an entry moves only those already handled, and fds[i]
        // keeps matching running[i].
        for (size_t i = running.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Speaking& s = running[i].second;
            char buffer[65536];
            // One read for each ready pipe and round. Draining them all in turn keeps a process
            // from being stuck on a full pipe while another is served.
            const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
            if (n > 0) {
                s.bytes.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or a read error: the process is done with, and Collected decides whether
            // its bytes count. A failure is dropped silently here, because Speak will say the line
            // again and report it.
            const Line& line = *running[i].first;
            std::vector<int16_t> samples;
            if (Collected(s, rate, samples))
                gSaid[LineKey{line.text, line.voice, line.pitch, line.speed, rate}] = std::move(samples);
            running.erase(running.begin() + std::ptrdiff_t(i));
        }
    }
    for (auto& [line, s] : running) {  // only after a failed poll
        std::vector<int16_t> ignored;
        Collected(s, rate, ignored);
    }
}

std::vector<int16_t> SampleSpeaker::Speak(const std::string& text, const std::string& voice, int32_t pitch,
                                          int32_t speed, int32_t rate, const std::string& where)
{
    // espeak-ng carries state from one line into the next (a line said twice in a row comes out
    // different), and it cannot be started a second time in one process; so each line is said
    // by a process of its own that starts it afresh, and sounds the same in every build.
    std::lock_guard lock(gMutex);
    // The result is moved out and its entry erased, so a second request for the same line runs a
    // new process.
    if (auto it = gSaid.find(LineKey{text, voice, pitch, speed, rate}); it != gSaid.end()) {
        std::vector<int16_t> said = std::move(it->second);
        gSaid.erase(it);
        return said;
    }
    int fds[2];
    if (::pipe(fds) != 0)
        throw SampleDataError(where, "cannot start espeak-ng (no pipe)");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw SampleDataError(where, "cannot start espeak-ng (no process)");
    }
    if (child == 0) {
        ::close(fds[0]);
        SpeakInChild(fds[1], text, voice, pitch, speed);
    }
    ::close(fds[1]);
    int32_t head[3] = {int32_t(Outcome::NotSaid), 0, 0};
    std::vector<int16_t> samples;
    // The pipe is read to the end of the message before waiting for the child: a line larger than
    // the pipe's buffer would leave the child blocked in its write, and the wait would never
    // return.
    bool complete = ReadAll(fds[0], head, sizeof head) && head[2] >= 0;
    if (complete) {
        samples.resize(size_t(head[2]));
        complete = samples.empty() || ReadAll(fds[0], samples.data(), samples.size() * sizeof(int16_t));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked before the outcome, since `head` may still hold its starting values if the child
    // died early.
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SampleDataError(where, "espeak-ng stopped before it had said \"" + text + "\"");
    switch (Outcome(head[0])) {
    case Outcome::Said:
        break;
    case Outcome::NoStart:
        throw SampleDataError(where, "espeak-ng does not start (is espeak-ng-data installed?)");
    case Outcome::NoVoice:
        throw SampleDataError(where, "espeak-ng has no voice \"" + voice + "\"");
    default:
        throw SampleDataError(where, "espeak-ng could not say \"" + text + "\"");
    }
    return Resample(samples, head[1], rate);
}
