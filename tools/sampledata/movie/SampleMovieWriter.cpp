/*
 * Writes a small QuickTime movie with MPEG-4 pictures, a PCM sine tone, or both. WriteSampleMovie
 * sets up the streams and codecs, writes the header, then draws each frame with cairo, converts it
 * and encodes it, adding sound as it goes. At the end it drains the encoders and writes the
 * trailer. The libav and cairo objects live in a Writer, whose Encode carries frames from either
 * codec to the file. When the caller gives no drawing function, labelled frames on a changing
 * background are used.
 */
#include "tools/sampledata/movie/SampleMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Owns what it points to, so WriteSampleMovie can return at any step and leave the freeing to the
// destructor. Members not yet made are null, which the libav free functions accept.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    cairo_surface_t* surface = nullptr;
    bool headerWritten = false;

    ~Writer()
    {
        if (surface) cairo_surface_destroy(surface);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // The file has to be closed separately, as freeing the context does not do it.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (none: the end) and writes the packets it gives.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        // A null frame puts the encoder into draining, after which it takes no more frames.
        if (avcodec_send_frame(codec, frame) < 0) return false;
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame first, and EOF that it is drained; both
            // are a normal end of this call.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;  // one frame
            // The codec counts in frames or samples, but writing the header may have given the
            // stream another time base.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

// Returns false so that a caller can store the reason and leave in one statement; `error` may be
// null.
bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

}  // namespace

std::function<void(cairo_t*, int)> SampleMovieLabelledFrames(const std::string& label, const SampleMovie& movie)
{
    // At least one frame is assumed, because n is a divisor below.
    const int w = movie.width, h = movie.height, n = movie.frames > 0 ? movie.frames : 1;
    // Everything is captured by value, so the function may outlive `label` and `movie`.
    return [label, w, h, n](cairo_t* cr, int index) {
        // Runs once round the colour circle over the movie. With 12 frames, index 3 gives hue 1.5:
        // sector 1 and f = 0.5, hence the row (0.5, 1, 0), softened to (0.55, 0.8, 0.3).
        double hue = 6.0 * index / n;
        int sector = static_cast<int>(hue) % 6;
        double f = hue - std::floor(hue);
        double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
        cairo_set_source_rgb(cr, 0.3 + 0.5 * rgb[sector][0], 0.3 + 0.5 * rgb[sector][1], 0.3 + 0.5 * rgb[sector][2]);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The white bar moves right with the index. At width 160 it is 20 wide, and frame 5 of 10
        // puts it at 70.
        cairo_rectangle(cr, (w - w / 8.0) * index / n, h * 0.4, w / 8.0, h * 0.2);
        cairo_fill(cr);
        char text[64];
        std::snprintf(text, sizeof text, " %d", index);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, std::max(8.0, h / 16.0));
        cairo_move_to(cr, 4, h - 6);
        cairo_show_text(cr, (label + text).c_str());
    };
}

bool WriteSampleMovie(const std::string& path, const SampleMovie& movie, std::string* error)
{
    const bool pictures = movie.frames > 0;
    // Without frames the length comes from soundMs, so a sound-only movie needs both a tone and a
    // duration.
    if (!pictures && (movie.toneHz <= 0 || movie.soundMs <= 0)) return Fail(error, "a movie needs frames or a sound");
    // The 4:2:0 format stores colour at half the width and height, hence the even size.
    if (pictures && (movie.width <= 0 || movie.height <= 0 || movie.width % 2 || movie.height % 2 || movie.fps <= 0))
        return Fail(error, "a movie needs an even size and a frame rate");
    Writer w;
    // The format is named outright, so the path's extension does not matter.
    if (avformat_alloc_output_context2(&w.format, nullptr, "mov", path.c_str()) < 0 || !w.format)
        return Fail(error, "no QuickTime muxer");

    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec) return Fail(error, "no MPEG-4 encoder");
    if (pictures) {
    w.videoStream = avformat_new_stream(w.format, nullptr);
    w.video = avcodec_alloc_context3(videoCodec);
    if (!w.videoStream || !w.video) return Fail(error, "out of memory");
    w.video->width = movie.width;
    w.video->height = movie.height;
    // One tick is one frame, which lets the frame index serve directly as the timestamp.
    w.video->time_base = AVRational{1, movie.fps};
    w.video->framerate = AVRational{movie.fps, 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least once a second.
    w.video->gop_size = movie.fps;
    // Fixed quantiser instead of a bit rate; the quality below is given in lambda units.
    w.video->flags |= AV_CODEC_FLAG_QSCALE;
    w.video->global_quality = FF_QP2LAMBDA * 3;
    // Such containers keep the codec's setup data in their own header, so the encoder must supply
    // it before the first frame.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, videoCodec, nullptr) < 0) return Fail(error, "cannot open the MPEG-4 encoder");
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;
    }

    if (movie.toneHz > 0) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!audioCodec) return Fail(error, "no PCM encoder");
        w.audioStream = avformat_new_stream(w.format, nullptr);
        w.audio = avcodec_alloc_context3(audioCodec);
        if (!w.audioStream || !w.audio) return Fail(error, "out of memory");
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        w.audio->sample_rate = movie.soundRate;
        av_channel_layout_default(&w.audio->ch_layout, 1);
        w.audio->time_base = AVRational{1, movie.soundRate};
        if (avcodec_open2(w.audio, audioCodec, nullptr) < 0) return Fail(error, "cannot open the PCM encoder");
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
        w.audioStream->time_base = w.audio->time_base;
    }

    // Opened only after the codecs are ready, so an unusable setting leaves no file behind.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot create " + path);
    // The movie's index goes before its data, so that a reader needs no seek to the end.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    int header = avformat_write_header(w.format, &options);
    av_dict_free(&options);
    if (header < 0) return Fail(error, "cannot write the movie header");
    w.packet = av_packet_alloc();
    if (!w.packet) return Fail(error, "out of memory");
    int64_t soundWritten = 0;
    // With pictures the sound lasts as long as they do: 50 frames at 25 fps and 22050 Hz make
    // 44100 samples. Alone, 500 ms make 11025.
    const int64_t soundTotal = !w.audio ? 0
                               : pictures ? static_cast<int64_t>(movie.frames) * movie.soundRate / movie.fps
                                          : static_cast<int64_t>(movie.soundMs) * movie.soundRate / 1000;
    // Writes blocks of up to 1024 samples until `until` is reached. The last block may run past
    // `until` but never past soundTotal. Without an audio codec it does nothing and succeeds.
    auto writeSoundUpTo = [&](int64_t until) {
        while (w.audio && soundWritten < until) {
            int n = static_cast<int>(std::min<int64_t>(1024, soundTotal - soundWritten));
            if (n <= 0) return true;
            if (!w.sound) w.sound = av_frame_alloc();
            if (!w.sound) return false;
            // Drops the previous buffer, which the encoder may still hold, and resets the fields,
            // so they are all set again for each block.
            av_frame_unref(w.sound);
            w.sound->format = AV_SAMPLE_FMT_S16;
            w.sound->sample_rate = movie.soundRate;
            av_channel_layout_default(&w.sound->ch_layout, 1);
            w.sound->nb_samples = n;
            if (av_frame_get_buffer(w.sound, 0) < 0) return false;
            auto* s = reinterpret_cast<int16_t*>(w.sound->data[0]);
            // The angle comes from the position in the whole track, so the wave runs on smoothly
            // from one block to the next.
            for (int i = 0; i < n; ++i)
                s[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * movie.toneHz * (soundWritten + i) / movie.soundRate));
            w.sound->pts = soundWritten;
            soundWritten += n;
            if (!w.Encode(w.audio, w.audioStream, w.sound)) return false;
        }
        return true;
    };
    if (!pictures) {
        // The null frame drains the encoder, which must happen before the trailer closes the file.
        if (!writeSoundUpTo(soundTotal) || !w.Encode(w.audio, w.audioStream, nullptr) || av_write_trailer(w.format) < 0)
            return Fail(error, "cannot write the sound");
        return true;
    }
    w.picture = av_frame_alloc();
    if (!w.picture) return Fail(error, "out of memory");
    w.picture->format = AV_PIX_FMT_YUV420P;
    w.picture->width = movie.width;
    w.picture->height = movie.height;
    if (av_frame_get_buffer(w.picture, 0) < 0) return Fail(error, "out of memory");
    w.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, movie.width, movie.height);
    // cairo reports failure through the surface's status and does not return null.
    if (cairo_surface_status(w.surface) != CAIRO_STATUS_SUCCESS) return Fail(error, "cannot make a drawing surface");
    // cairo's RGB24 is a 32-bit word with an unused top byte, which lies in memory as B, G, R,
    // unused on a little-endian machine.
    w.scaler = sws_getContext(movie.width, movie.height, AV_PIX_FMT_BGR0, movie.width, movie.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.scaler) return Fail(error, "no colour converter");
    auto draw = movie.draw ? movie.draw : SampleMovieLabelledFrames("movie", movie);

    // The sound is written as far as the pictures have got.
    for (int i = 0; i < movie.frames; ++i) {
        // Each frame gets a fresh context, so colours, fonts and transforms do not carry over. The
        // surface itself keeps the previous pixels until `draw` covers them.
        cairo_t* cr = cairo_create(w.surface);
        draw(cr, i);
        cairo_destroy(cr);
        // Pending drawing must be finished before the pixels are read directly.
        cairo_surface_flush(w.surface);
        // The encoder may still refer to the last picture's buffer; this gives the frame one of
        // its own in that case.
        if (av_frame_make_writable(w.picture) < 0) return Fail(error, "out of memory");
        const uint8_t* src[1] = {cairo_image_surface_get_data(w.surface)};
        int stride[1] = {cairo_image_surface_get_stride(w.surface)};
        sws_scale(w.scaler, src, stride, 0, movie.height, w.picture->data, w.picture->linesize);
        w.picture->pts = i;
        if (!w.Encode(w.video, w.videoStream, w.picture)) return Fail(error, "cannot encode frame " + std::to_string(i));
        // Keeps the sound level with the end of this frame. At 25 fps and 22050 Hz frame 0 needs
        // 882 samples, so one block of 1024 is written.
        if (!writeSoundUpTo(static_cast<int64_t>(i + 1) * movie.soundRate / movie.fps))
            return Fail(error, "cannot encode the sound");
    }
    // Writes what sound is left, then drains both encoders so that packets they held back reach
    // the file before the trailer.
    if (!writeSoundUpTo(soundTotal) || !w.Encode(w.video, w.videoStream, nullptr) ||
        (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)))
        return Fail(error, "cannot finish the movie");
    if (av_write_trailer(w.format) < 0) return Fail(error, "cannot finish the movie file");
    return true;
}
