/*
 * Encodes RGBA frames into a WebM or MP4 file through libav, and lets the target appear only once
 * the recording is complete. The constructor checks its arguments, then opens the file, container,
 * encoder, stream and converter in that order, all held in one Av. AddFrame converts a frame to
 * YUV and calls Encode, which moves finished packets into the container; its bytes reach the file
 * through Av::Write. Finish drains the encoder and commits the file. Libav errors go through Fail,
 * which drops the Av, so a null av_ marks a recording that takes no more calls.
 */
#include "output/video_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "automation/replacing_file.h"
#include "base/files.h"
#include "base/types.h"

namespace orvex {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

std::string AvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) < 0) return "error " + std::to_string(error);
    return text;
}

}  // namespace

// The libav state and the file beside the target that libav writes through our own I/O
// callbacks, so that the errno of a failing write stays ours; the file is renamed over the
// target on a finished recording and removed otherwise.
struct VideoRecorder::Av {
    std::optional<automation::ReplacingFile> file;
    // Stays 0 until a write fails, which is how Fail tells a disk error from an encoder error.
    int write_errno = 0;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // Has to cope with a partly built Av, since the constructor can fail between steps; pointers
    // not yet set are still null. Nothing is flushed here, so bytes left in the io buffer are
    // dropped.
    ~Av() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
        avcodec_free_context(&codec);
        if (format) avformat_free_context(format);
        if (io) {
            // libavformat may have replaced the buffer it was given, so the one to free is
            // whatever io holds now.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Valid only once `file` has been emplaced, as the optional is read without a check.
    int Descriptor() const { return file->Descriptor(); }

    // libav expects the whole block to be taken or a negative code, so partial writes are
    // continued: if 40000 of 65536 bytes go out, the next turn offers the other 25536.
    static int Write(void* opaque, std::uint8_t* data, int size) {
        auto* av = static_cast<Av*>(opaque);
        int left = size;
        while (left > 0) {
            const ssize_t n = ::write(av->Descriptor(), data, static_cast<std::size_t>(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                av->write_errno = errno;
                return AVERROR(errno);
            }
            data += n;
            left -= static_cast<int>(n);
        }
        return size;
    }

    // Lets the muxer go back and patch earlier bytes, such as sizes in an MP4 that are known only
    // at the end.
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* av = static_cast<Av*>(opaque);
        // AVSEEK_SIZE asks for the file's size and must not move the position.
        if (whence == AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(av->Descriptor(), &st) == 0 ? st.st_size : AVERROR(errno);
        }
        // AVSEEK_FORCE is a libav hint that lseek does not know, so it is masked out.
        const off_t at = ::lseek(av->Descriptor(), offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }
};

VideoRecorder::VideoRecorder(std::string path, int width, int height, double rate)
    : path_(std::move(path)), width_(width), height_(height) {
    const std::string extension = LowerExtension(path_);
    const char* muxer = nullptr;
    const char* encoder = nullptr;
    if (extension == ".webm") {
        muxer = "webm";
        encoder = "libvpx-vp9";
    } else if (extension == ".mp4") {
        muxer = "mp4";
        encoder = "libx264";
    } else {
        throw InputError(path_ + ": unknown video type \"" + extension +
                         "\" (use .webm for VP9 or .mp4 for H.264)");
    }
    // YUV 4:2:0 keeps colour at half the width and height (960x540 for 1920x1080), hence the even
    // sides.
    if (width < kMinVideoSide || width > kMaxVideoWidth || height < kMinVideoSide ||
        height > kMaxVideoHeight || width % 2 != 0 || height % 2 != 0) {
        throw InputError(path_ + ": bad frame size " + std::to_string(width) + "x" +
                         std::to_string(height) + " (even, 16..7680 x 16..4320)");
    }
    // NaN would pass both comparisons, so isfinite has to catch it.
    if (!std::isfinite(rate) || rate <= 0 || rate > kMaxVideoRate) {
        throw InputError(path_ + ": bad frame rate " + std::to_string(rate) +
                         " (above 0, at most 240 frames a second)");
    }
    // The encoders' own notes and statistics stay off the engine's standard error.
    static std::once_flag quiet;
    // The log level is global to the process, so this also affects other users of libav in it.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) {
        throw InputError(path_ + ": this libavcodec has no " + encoder + " encoder for " +
                         extension + " files");
    }

    // libav keeps the address of this Av as its callback argument, so the object must stay in one
    // place until io is freed.
    av_ = std::make_unique<Av>();
    Av& av = *av_;
    try {
        av.file.emplace(path_);
    } catch (const std::system_error& e) {
        Fail("cannot be written", AVERROR(e.code().value()));
    }

    int error = avformat_alloc_output_context2(&av.format, nullptr, muxer, nullptr);
    if (error < 0) Fail("cannot set up the container", error);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) Fail("cannot set up the output", AVERROR(ENOMEM));
    av.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &av, nullptr, &Av::Write, &Av::Seek);
    // Without a context nothing owns the buffer yet, so it is freed here; after success ~Av frees
    // it through io.
    if (!av.io) {
        av_free(buffer);
        Fail("cannot set up the output", AVERROR(ENOMEM));
    }
    av.format->pb = av.io;
    av.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    av.codec = avcodec_alloc_context3(codec);
    if (!av.codec) Fail("cannot set up the encoder", AVERROR(ENOMEM));
    // The nearest fraction with terms up to 100000: 29.97 becomes 2997/100, and the time base
    // 100/2997, so one tick is one frame.
    const AVRational frame_rate = av_d2q(rate, 100000);
    av.codec->width = width;
    av.codec->height = height;
    av.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    av.codec->time_base = av_inv_q(frame_rate);
    av.codec->framerate = frame_rate;
    // A key frame at least every two seconds: 60 frames at 30 a second. At 0.2 a second the
    // product rounds to 0, which max lifts to 1.
    av.codec->gop_size = std::max(1, static_cast<int>(std::lround(rate * 2)));
    av.codec->thread_count = 0;  // one a core
    // swscale's RGB to YUV conversion is BT.601 in limited range: say so in the stream.
    av.codec->colorspace = AVCOL_SPC_SMPTE170M;
    av.codec->color_primaries = AVCOL_PRI_SMPTE170M;
    av.codec->color_trc = AVCOL_TRC_SMPTE170M;
    av.codec->color_range = AVCOL_RANGE_MPEG;
    // Such containers keep the codec's setup data in their own header. The flag must be set before
    // the encoder is opened.
    if (av.format->oformat->flags & AVFMT_GLOBALHEADER) {
        av.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    // The VP9 budget is 0.1 bit a pixel: 1920x1080 at 30 gives 6220800 bits a second. Rates above
    // 60 get the budget of 60.
    if (extension == ".webm") {
        // Realtime VP9: fast, no look-ahead; a bit budget that scales with the frame.
        av.codec->bit_rate = static_cast<std::int64_t>(width * static_cast<double>(height) *
                                                       std::min(rate, 60.0) * 0.1);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
    } else {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "crf", "23", 0);
    }
    error = avcodec_open2(av.codec, codec, &options);
    // Freed before the check, because Fail throws and the dictionary has no owner to release it.
    av_dict_free(&options);
    if (error < 0) Fail("cannot open the encoder", error);

    av.stream = avformat_new_stream(av.format, nullptr);
    if (!av.stream) Fail("cannot set up the stream", AVERROR(ENOMEM));
    // Only a request: writing the header may change the stream's time base, so Encode rescales to
    // whatever it is by then.
    av.stream->time_base = av.codec->time_base;
    av.stream->avg_frame_rate = frame_rate;
    error = avcodec_parameters_from_context(av.stream->codecpar, av.codec);
    if (error < 0) Fail("cannot set up the stream", error);
    error = avformat_write_header(av.format, nullptr);
    if (error < 0) Fail("cannot be written", error);

    av.sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    av.frame = av_frame_alloc();
    av.packet = av_packet_alloc();
    if (!av.sws || !av.frame || !av.packet) Fail("cannot set up the encoder", AVERROR(ENOMEM));
    av.frame->format = AV_PIX_FMT_YUV420P;
    av.frame->width = width;
    av.frame->height = height;
    av.frame->colorspace = av.codec->colorspace;
    av.frame->color_range = av.codec->color_range;
    // Allocates the planes from the format and size set above, so it must come after them.
    error = av_frame_get_buffer(av.frame, 0);
    if (error < 0) Fail("cannot set up the encoder", error);
}

VideoRecorder::~VideoRecorder() {
    Discard();
}

void VideoRecorder::AddFrame(std::span<const std::uint8_t> rgba) {
    if (done_ || !av_) throw InputError(path_ + ": the recording is already finished or failed");
    const std::size_t expected = static_cast<std::size_t>(width_) * height_ * 4;
    // This throws without Discard, so the recording stays open and a frame of the right size can
    // still follow.
    if (rgba.size() != expected) {
        throw InputError(path_ + ": a frame of " + std::to_string(rgba.size()) +
                         " bytes, expected " + std::to_string(expected) + " (" +
                         std::to_string(width_) + "x" + std::to_string(height_) + " RGBA)");
    }
    Av& av = *av_;
    // The encoder may still hold the previous frame's buffer.
    int error = av_frame_make_writable(av.frame);
    if (error < 0) Fail("cannot encode", error);
    const std::uint8_t* source[1] = {rgba.data()};
    const int source_stride[1] = {width_ * 4};
    sws_scale(av.sws, source, source_stride, 0, height_, av.frame->data, av.frame->linesize);
    // Counted in ticks of the encoder's time base: frame 45 at 30 a second is shown at 1.5 s.
    av.frame->pts = frames_;
    Encode(false);
    ++frames_;
}

// The order matters: the last packets must precede the trailer, and the trailer must leave the io
// buffer before Commit.
void VideoRecorder::Finish() {
    if (done_ || !av_) throw InputError(path_ + ": the recording is already finished or failed");
    Av& av = *av_;
    Encode(true);
    int error = av_write_trailer(av.format);
    if (error < 0) Fail("cannot be written", error);
    avio_flush(av.io);
    // avio_flush returns nothing, so a failed write shows only here.
    if (av.io->error < 0) Fail("cannot be written", av.io->error);
    // A full disk shows at the flush to the disk at the latest, before anything is renamed.
    try {
        av.file->Commit();
    } catch (const std::system_error& e) {
        Fail("cannot be written", AVERROR(e.code().value()));
    }
    done_ = true;
    av_.reset();
}

// Sends the frame (or the end, when flushing) and writes the packets the encoder returns.
void VideoRecorder::Encode(bool flush) {
    Av& av = *av_;
    // A null frame tells the encoder that no more input comes, and it then hands out what it still
    // holds.
    int error = avcodec_send_frame(av.codec, flush ? nullptr : av.frame);
    if (error < 0) Fail("cannot encode", error);
    for (;;) {
        error = avcodec_receive_packet(av.codec, av.packet);
        // EAGAIN means the encoder wants another frame first, EOF that it is drained; both end the
        // loop normally.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) Fail("cannot encode", error);
        if (av.packet->duration <= 0) av.packet->duration = 1;
        av_packet_rescale_ts(av.packet, av.codec->time_base, av.stream->time_base);
        av.packet->stream_index = av.stream->index;
        // Takes over the packet's data and leaves it blank, so the next turn can reuse it without
        // an unref.
        error = av_interleaved_write_frame(av.format, av.packet);
        if (error < 0) Fail("cannot be written", error);
    }
}

void VideoRecorder::Fail(const std::string& what, int av_error) {
    // A failing write's own errno says more than what libav made of it.
    const int write_errno = av_ ? av_->write_errno : 0;
    const std::string reason =
        write_errno != 0 ? std::strerror(write_errno) : AvErrorText(av_error);
    // Must follow the building of the reason, since write_errno goes away with the Av.
    Discard();
    throw InputError(path_ + ": " + what + ": " + reason);
}

void VideoRecorder::Discard() noexcept {
    av_.reset();
}

}  // namespace orvex
