// A movie on FFmpeg: the file read through our own I/O (no protocols, a short list of
// containers and codecs), one demuxer and decoder for the picture and another for the sound,
// so that each reads ahead only as far as it needs.
#include "platform/quicktime/QuickTimeMovie.h"
#include "platform/quicktime/QuickTime_test.h"

#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Containers and codecs the library plays; anything else is not a movie here.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm";
constexpr AVCodecID kVideoCodecs[] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_MJPEG, AV_CODEC_ID_PNG,
                                      AV_CODEC_ID_QTRLE, AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_VP8};
constexpr AVCodecID kAudioCodecs[] = {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_U8,
                                      AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_ADPCM_IMA_QT,
                                      AV_CODEC_ID_VORBIS};
constexpr int kMaxSide = 4095;          // a 32-bit row must fit in a pixel map's row bytes
constexpr int64_t kSoundLeadMs = 500;   // sound decoded ahead of the clock
constexpr int64_t kSoundKeptMs = 250;   // sound kept behind the play position

std::atomic<int64_t> gDecoded{0};
std::atomic<int64_t> gDrawn{0};

template <size_t N>
bool Listed(const AVCodecID (&list)[N], AVCodecID id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

}  // namespace

namespace QTMovieCounters {
void CountDecoded() { ++gDecoded; }
void CountDrawn() { ++gDrawn; }
}  // namespace QTMovieCounters

namespace QuickTimeTest {
int64_t FramesDecoded() { return gDecoded; }
int64_t FramesDrawn() { return gDrawn; }
}  // namespace QuickTimeTest

// The open file, shared by the demuxers of one movie; each reads at its own position.
class QTMovieSource {
public:
    QTMovieSource(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~QTMovieSource() { ::close(fd_); }
    int Read(int64_t at, uint8_t* buffer, int size) const
    {
        if (at >= size_) return AVERROR_EOF;
        size_t n = static_cast<size_t>(std::min<int64_t>(size, size_ - at));
        ssize_t got = ::pread(fd_, buffer, n, at);
        if (got < 0) return AVERROR(errno);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
    int64_t Size() const { return size_; }

private:
    int fd_;
    int64_t size_;
};

namespace {

struct IoCursor {
    std::shared_ptr<QTMovieSource> source;
    int64_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* c = static_cast<IoCursor*>(opaque);
    int n = c->source->Read(c->position, buffer, size);
    if (n > 0) c->position += n;
    return n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* c = static_cast<IoCursor*>(opaque);
    whence &= ~AVSEEK_FORCE;
    int64_t to;
    switch (whence) {
    case AVSEEK_SIZE: return c->source->Size();
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = c->position + offset; break;
    case SEEK_END: to = c->source->Size() + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    c->position = to;
    return to;
}

// One demuxer and decoder for one stream of the file.
class Track {
public:
    Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    virtual ~Track() { Close(); }

    bool Open(const std::shared_ptr<QTMovieSource>& source, AVMediaType type)
    {
        source_ = source;
        type_ = type;
        return OpenDemuxer();
    }

    // The next decoded frame of the stream; false at its end (or once it cannot go on).
    bool Decode(AVFrame* frame)
    {
        while (!eof_) {
            int r = avcodec_receive_frame(codec_, frame);
            if (r == 0) return true;
            if (r != AVERROR(EAGAIN) || draining_) break;
            r = av_read_frame(format_, packet_);
            if (r < 0) {
                avcodec_send_packet(codec_, nullptr);
                draining_ = true;
                continue;
            }
            if (packet_->stream_index == stream_)
                avcodec_send_packet(codec_, packet_);  // a damaged packet is passed over
            av_packet_unref(packet_);
        }
        eof_ = true;
        return false;
    }

    // Back to the first frame; the file is opened again when it cannot seek.
    void Rewind()
    {
        eof_ = false;
        draining_ = false;
        AVStream* s = format_->streams[stream_];
        int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        if (av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(codec_);
            return;
        }
        Close();
        if (!OpenDemuxer()) eof_ = true;
    }

    // A frame's time in milliseconds from the stream's start; -1 when it has none.
    int64_t Milliseconds(const AVFrame* frame) const
    {
        int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (pts == AV_NOPTS_VALUE || !format_) return -1;
        AVStream* s = format_->streams[stream_];
        if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
        return av_rescale_q(pts, s->time_base, AVRational{1, 1000});
    }

    // The file's duration in milliseconds, -1 when the file does not say.
    int64_t FileDuration() const
    {
        if (format_->duration > 0) return format_->duration / 1000;
        AVStream* s = format_->streams[stream_];
        if (s->duration > 0) return av_rescale_q(s->duration, s->time_base, AVRational{1, 1000});
        return -1;
    }

    bool AtEnd() const { return eof_; }
    AVCodecContext* Codec() const { return codec_; }
    AVStream* Stream() const { return format_->streams[stream_]; }

private:
    bool OpenDemuxer()
    {
        cursor_ = std::make_unique<IoCursor>();
        cursor_->source = source_;
        constexpr int kBuffer = 32768;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
        if (!buffer) return false;
        io_ = avio_alloc_context(buffer, kBuffer, 0, cursor_.get(), &ReadPacket, nullptr, &SeekPacket);
        if (!io_) {
            av_free(buffer);
            return false;
        }
        format_ = avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->format_whitelist = av_strdup(kFormats);
        format_->protocol_whitelist = av_strdup("none");  // a movie never opens other files
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            format_ = nullptr;  // freed by the failed call
            return false;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) return false;
        stream_ = av_find_best_stream(format_, type_, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            format_->streams[i]->discard = static_cast<int>(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        bool allowed = type_ == AVMEDIA_TYPE_VIDEO ? Listed(kVideoCodecs, par->codec_id) : Listed(kAudioCodecs, par->codec_id);
        const AVCodec* decoder = allowed ? avcodec_find_decoder(par->codec_id) : nullptr;
        if (!decoder) return false;
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) return false;
        codec_->thread_count = 1;  // the game's one thread does the decoding
        if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
        packet_ = av_packet_alloc();
        return packet_ != nullptr;
    }

    void Close()
    {
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) avformat_close_input(&format_);
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        cursor_.reset();
        stream_ = -1;
    }

    std::shared_ptr<QTMovieSource> source_;
    AVMediaType type_ = AVMEDIA_TYPE_UNKNOWN;
    std::unique_ptr<IoCursor> cursor_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool eof_ = false;
    bool draining_ = false;
};

AVPixelFormat WorldFormat(const trn2gdi::Pixels& p)
{
    if (p.bpp == 32 && p.rmask == 0xFF0000 && p.gmask == 0xFF00 && p.bmask == 0xFF) return AV_PIX_FMT_BGR0;
    if (p.bpp == 24) return AV_PIX_FMT_BGR24;
    if (p.bpp == 16 && p.rmask == 0x7C00) return AV_PIX_FMT_RGB555LE;
    if (p.bpp == 16 && p.rmask == 0xF800) return AV_PIX_FMT_RGB565LE;
    return AV_PIX_FMT_NONE;
}

}  // namespace

class QTVideoTrack : public Track {
public:
    QTVideoTrack() : pending_(av_frame_alloc()), current_(av_frame_alloc()) {}
    ~QTVideoTrack() override
    {
        av_frame_free(&pending_);
        av_frame_free(&current_);
        sws_freeContext(scaler_);
    }
    bool Ready() const { return pending_ && current_; }

    // Decodes up to the frame due at t (ms) and makes it current; true when the current frame
    // changed. The first frame after opening or rewinding is due at once. One frame at most is
    // decoded beyond the current one.
    bool Advance(int64_t t)
    {
        bool changed = false;
        for (;;) {
            if (!havePending_) {
                if (!Decode(pending_)) break;
                QTMovieCounters::CountDecoded();
                havePending_ = true;
                int64_t ms = Milliseconds(pending_);
                pendingMs_ = ms >= 0 ? ms : lastMs_ + FrameMs();
                lastMs_ = pendingMs_;
            }
            if (pendingMs_ > t && !fresh_) break;
            std::swap(current_, pending_);
            av_frame_unref(pending_);
            havePending_ = false;
            haveCurrent_ = true;
            fresh_ = false;
            changed = true;
        }
        return changed;
    }

    void Draw(QTGWorldRecord* world)
    {
        if (!haveCurrent_ || !world) return;
        const trn2gdi::Pixels& px = world->pixels;
        AVPixelFormat to = WorldFormat(px);
        if (to == AV_PIX_FMT_NONE || current_->width <= 0 || current_->height <= 0) return;
        scaler_ = sws_getCachedContext(scaler_, current_->width, current_->height,
                                       static_cast<AVPixelFormat>(current_->format), px.width, px.height, to,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return;
        // swscale's fast converters write rows in whole blocks of 8 pixels and, given a row as
        // tight as a DIB's, leave its last width % 8 pixels unwritten (a dark stripe at the
        // right of a movie 452 pixels wide). The frame is converted into rows with room for
        // the last block, top down, and copied into the world in the world's own row order.
        const size_t pixelBytes = static_cast<size_t>(px.bpp / 8);
        const size_t rowBytes = static_cast<size_t>((px.width + 15) & ~15) * pixelBytes;
        scratch_.resize(rowBytes * static_cast<size_t>(px.height));
        uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(rowBytes), 0, 0, 0};
        sws_scale(scaler_, current_->data, current_->linesize, 0, current_->height, planes, strides);
        for (int32_t row = 0; row < px.height; ++row)
            std::memcpy(px.bits + static_cast<ptrdiff_t>(row) * px.pitch, scratch_.data() + rowBytes * static_cast<size_t>(row),
                        static_cast<size_t>(px.width) * pixelBytes);
        QTMovieCounters::CountDrawn();
    }

    void Restart()
    {
        Rewind();
        av_frame_unref(pending_);
        havePending_ = false;
        fresh_ = true;
        lastMs_ = -1;
    }

    // Where the last frame ends, once the stream has ended; -1 before.
    int64_t EndMs() const { return AtEnd() && !havePending_ ? std::max<int64_t>(0, lastMs_ + FrameMs()) : -1; }

private:
    int64_t FrameMs() const
    {
        AVRational rate = Stream()->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0) return std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
        return 40;
    }

    AVFrame* pending_;
    AVFrame* current_;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> scratch_;  // the converted frame, rows padded to 16 pixels
    bool havePending_ = false;
    bool haveCurrent_ = false;
    bool fresh_ = true;
    int64_t pendingMs_ = 0;
    int64_t lastMs_ = -1;
};

class QTAudioTrack : public Track {
public:
    QTAudioTrack() : frame_(av_frame_alloc()) {}
    ~QTAudioTrack() override
    {
        if (voice_) {
            SoundMixer::Instance().Remove(voice_);
            SoundMixer::Instance().Close();
        }
        swr_free(&resampler_);
        av_frame_free(&frame_);
    }

    // The resampler and the mixer's voice; false (no sound) when either cannot be had.
    bool Prepare()
    {
        AVCodecContext* c = Codec();
        if (!frame_ || c->sample_rate <= 0 || c->ch_layout.nb_channels <= 0) return false;
        channels_ = std::min(c->ch_layout.nb_channels, 2);
        rate_ = std::clamp(c->sample_rate, 8000, 48000);
        AVChannelLayout in{}, out{};
        if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, c->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &c->ch_layout) < 0) return false;
        av_channel_layout_default(&out, channels_);
        int r = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, rate_, &in, c->sample_fmt, c->sample_rate, 0,
                                    nullptr);
        inRate_ = c->sample_rate;
        inFormat_ = c->sample_fmt;
        inChannels_ = c->ch_layout.nb_channels;
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(resampler_) < 0) return false;
        if (!SoundMixer::Instance().Open()) return false;
        samples_ = std::make_shared<SoundSamples>();
        samples_->channels = static_cast<uint16_t>(channels_);
        samples_->bits = 16;
        samples_->rate = static_cast<uint32_t>(rate_);
        voice_ = std::make_shared<SoundVoice>();
        voice_->samples = samples_;
        voice_->frequency = static_cast<uint32_t>(rate_);
        SoundMixer::Instance().Add(voice_);
        return true;
    }

    // Keeps the sound decoded up to a little past t and drops what has been played; while the
    // movie plays, a voice that ran dry is set going again at t.
    void Feed(int64_t t, bool playing)
    {
        const int64_t want = (t + kSoundLeadMs) * rate_ / 1000;
        while (base_ + Frames() < want && !AtEnd()) {
            if (!Decode(frame_)) break;
            Append();
        }
        SoundMixer& mixer = SoundMixer::Instance();
        auto lock = mixer.Lock();
        const int64_t bytesPerFrame = 2 * channels_;
        int64_t played = static_cast<int64_t>(voice_->position >> 32);
        int64_t keep = kSoundKeptMs * rate_ / 1000;
        if (played > 4 * keep) {
            int64_t drop = std::min<int64_t>(played - keep, Frames());
            samples_->bytes.erase(samples_->bytes.begin(), samples_->bytes.begin() + drop * bytesPerFrame);
            voice_->position -= static_cast<uint64_t>(drop) << 32;
            base_ += drop;
        }
        if (playing && !voice_->playing) PlaceLocked(t);
    }

    void Play(bool on, int64_t t)
    {
        auto lock = SoundMixer::Instance().Lock();
        if (on) PlaceLocked(t);
        else voice_->playing = false;
    }

    void Restart()
    {
        Rewind();
        auto lock = SoundMixer::Instance().Lock();
        voice_->playing = false;
        voice_->position = 0;
        samples_->bytes.clear();
        base_ = 0;
    }

private:
    int64_t Frames() const { return static_cast<int64_t>(samples_->bytes.size()) / (2 * channels_); }

    // Plays from t when the sound at t is at hand.
    void PlaceLocked(int64_t t)
    {
        int64_t at = t * rate_ / 1000 - base_;
        if (at < 0 || at >= Frames()) {
            voice_->playing = false;
            return;
        }
        voice_->position = static_cast<uint64_t>(at) << 32;
        voice_->playing = true;
    }

    void Append()
    {
        if (frame_->sample_rate != inRate_ || frame_->format != inFormat_ || frame_->ch_layout.nb_channels != inChannels_)
            return;  // a change of format mid-stream is not followed
        int out = swr_get_out_samples(resampler_, frame_->nb_samples);
        if (out <= 0) return;
        converted_.resize(static_cast<size_t>(out) * channels_);
        uint8_t* to = reinterpret_cast<uint8_t*>(converted_.data());
        int got = swr_convert(resampler_, &to, out, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        if (got <= 0) return;
        auto* bytes = reinterpret_cast<const uint8_t*>(converted_.data());
        auto lock = SoundMixer::Instance().Lock();
        samples_->bytes.insert(samples_->bytes.end(), bytes, bytes + static_cast<size_t>(got) * channels_ * 2);
    }

    AVFrame* frame_;
    SwrContext* resampler_ = nullptr;
    std::vector<int16_t> converted_;
    std::shared_ptr<SoundSamples> samples_;
    std::shared_ptr<SoundVoice> voice_;
    int channels_ = 1;
    int rate_ = 22050;
    int inRate_ = 0;
    int inFormat_ = 0;
    int inChannels_ = 0;
    int64_t base_ = 0;  // frames dropped from the front of the samples
};

OSErr QTMovieRecord::Open(int fd, QTMovieRecord** movie)
{
    *movie = nullptr;
    if (fd < 0) return fnfErr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return invalidMovie;
    }
    std::unique_ptr<QTMovieRecord> m(new QTMovieRecord());
    m->source_ = std::make_shared<QTMovieSource>(fd, static_cast<int64_t>(st.st_size));

    auto video = std::make_unique<QTVideoTrack>();
    if (video->Ready() && video->Open(m->source_, AVMEDIA_TYPE_VIDEO)) {
        const AVCodecParameters* par = video->Stream()->codecpar;
        if (par->width < 1 || par->height < 1 || par->width > kMaxSide || par->height > kMaxSide)
            return invalidMovie;
        m->width_ = static_cast<int16_t>(par->width);
        m->height_ = static_cast<int16_t>(par->height);
        m->duration_ = video->FileDuration();
        m->video_ = std::move(video);
    }
    auto audio = std::make_unique<QTAudioTrack>();
    if (audio->Open(m->source_, AVMEDIA_TYPE_AUDIO) && audio->Prepare()) {
        if (!m->video_) m->duration_ = audio->FileDuration();
        m->audio_ = std::move(audio);
    }
    if (!m->video_ && !m->audio_) return invalidMovie;
    *movie = m.release();
    return noErr;
}

QTMovieRecord::~QTMovieRecord() = default;

Rect QTMovieRecord::Box() const { return Rect{0, 0, height_, width_}; }

void QTMovieRecord::SetWorld(QTGWorldRecord* world)
{
    world_ = world;
    redraw_ = true;
}

int32_t QTMovieRecord::Time() const
{
    int64_t t = offset_;
    if (playing_) t += static_cast<uint32_t>(GetTickCount() - started_);
    if (duration_ >= 0) t = std::min(t, duration_);
    return static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
}

int32_t QTMovieRecord::Duration() const { return static_cast<int32_t>(std::clamp<int64_t>(duration_, -1, INT32_MAX)); }

void QTMovieRecord::Start()
{
    if (playing_) return;
    playing_ = true;
    started_ = GetTickCount();
    if (audio_) audio_->Play(true, Time());
}

void QTMovieRecord::Stop()
{
    if (!playing_) return;
    offset_ = Time();
    playing_ = false;
    if (audio_) audio_->Play(false, offset_);
}

void QTMovieRecord::GoToBeginning()
{
    offset_ = 0;
    started_ = GetTickCount();
    if (video_) video_->Restart();
    if (audio_) {
        audio_->Restart();
        if (playing_) audio_->Play(true, 0);
    }
}

bool QTMovieRecord::IsDone()
{
    if (duration_ < 0 && video_) duration_ = video_->EndMs();
    if (duration_ < 0 && !video_ && audio_ && audio_->AtEnd()) duration_ = Time();
    return duration_ >= 0 && Time() >= duration_;
}

void QTMovieRecord::Task()
{
    int64_t t = Time();
    if (audio_) audio_->Feed(t, playing_);
    bool changed = video_ && video_->Advance(t);
    if ((changed || redraw_) && world_ && video_) {
        video_->Draw(world_);
        redraw_ = false;
    }
}
