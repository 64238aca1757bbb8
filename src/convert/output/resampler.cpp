#include "resampler.h"

#include <algorithm>
#include <vector>

#ifdef CORVANE_HAVE_SOXR
#include <soxr.h>
#endif

namespace corvane::convert {

#ifdef CORVANE_HAVE_SOXR

bool ResamplingAvailable() { return true; }

namespace {

struct SoxrDeleter {
    void operator()(soxr_t soxr) const { soxr_delete(soxr); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

class ResamplingSink final : public OutputSink {
public:
    ResamplingSink(std::unique_ptr<OutputSink> inner, std::uint32_t rate) : inner_(std::move(inner)), rate_(rate) {}

    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, std::uint16_t channels,
                std::uint32_t rate, std::optional<platform::FileTime> time, const ReplaceCheck& check) override {
        channels_ = channels;
        sourceRate_ = rate;
        if (rate != rate_) {
            const soxr_io_spec_t io = [] {
                soxr_io_spec_t spec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
                spec.flags |= SOXR_NO_DITHER;
                return spec;
            }();
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
            const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
            soxr_error_t error = nullptr;
            soxr_.reset(soxr_create(rate, rate_, channels, &error, &io, &quality, &runtime));
            if (error != nullptr || !soxr_) {
                return Failure{0, std::string("cannot start the resampler: ") + (error ? error : "no memory"),
                               FailureReason::Encoder};
            }
            out_.resize(kOutFrames * channels);
        }
        return inner_->Open(folder, path, channels, rate_, time, check);
    }

    Status Write(std::span<std::int16_t> samples) override {
        if (!soxr_) return inner_->Write(samples);
        if (!failure_.empty()) return Failure{0, failure_, FailureReason::Encoder};
        const std::size_t frames = samples.size() / channels_;
        framesIn_ += frames;
        const std::int16_t* in = samples.data();
        std::size_t left = frames;
        // All of the input is taken, in as many steps as the output room asks.
        while (left > 0) {
            std::size_t taken = 0;
            std::size_t made = 0;
            if (Status step = Process(in, left, taken, made); !step) return step;
            in += taken * channels_;
            left -= taken;
            if (Status written = Pass(made, ResampledFrames(framesIn_, sourceRate_, rate_)); !written) return written;
        }
        return {};
    }

    Result<SealedOutput> Seal() override {
        if (soxr_) {
            // The samples still in the filter, then exactly the frames the
            // input's length asks for (the filter's last ones may fall short
            // of it by one or two: silence).
            const std::uint64_t wanted = ResampledFrames(framesIn_, sourceRate_, rate_);
            for (;;) {
                std::size_t taken = 0;
                std::size_t made = 0;
                if (Status step = Process(nullptr, 0, taken, made); !step) return step.Error();
                if (made == 0) break;
                if (Status written = Pass(made, wanted); !written) return written.Error();
            }
            std::fill(out_.begin(), out_.end(), std::int16_t{0});
            while (framesOut_ < wanted) {
                const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - framesOut_, kOutFrames));
                if (Status written = Pass(frames, wanted); !written) return written.Error();
            }
            soxr_.reset();
        }
        return inner_->Seal();
    }

    std::uint64_t Bytes() const override { return inner_->Bytes(); }
    std::uint64_t FileBytes() const override { return inner_->FileBytes(); }
    void WatchWrites(platform::StreamDigest& digest) override { inner_->WatchWrites(digest); }
    void ExpectBytes(std::uint64_t bytes) override { inner_->ExpectBytes(bytes); }

private:
    static constexpr std::size_t kOutFrames = 4096;

    Status Process(const std::int16_t* in, std::size_t frames, std::size_t& taken, std::size_t& made) {
        const soxr_error_t error = soxr_process(soxr_.get(), in, frames, &taken, out_.data(), kOutFrames, &made);
        if (error != nullptr) {
            failure_ = std::string("resampling failed: ") + error;
            return Failure{0, failure_, FailureReason::Encoder};
        }
        return {};
    }

    // Hands the first `frames` frames of out_ on, none past frame `limit`.
    Status Pass(std::size_t frames, std::uint64_t limit) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(frames, limit - std::min(limit, framesOut_)));
        if (room == 0) return {};
        framesOut_ += room;
        return inner_->Write(std::span(out_).first(room * channels_));
    }

    std::unique_ptr<OutputSink> inner_;
    std::uint32_t rate_;
    std::uint32_t sourceRate_ = 0;
    std::uint16_t channels_ = 1;
    SoxrHandle soxr_;
    std::vector<std::int16_t> out_;
    std::uint64_t framesIn_ = 0;
    std::uint64_t framesOut_ = 0;
    std::string failure_;
};

} // namespace

std::unique_ptr<OutputSink> MakeResamplingSink(std::unique_ptr<OutputSink> inner, std::uint32_t rate) {
    return std::make_unique<ResamplingSink>(std::move(inner), rate);
}

#else

bool ResamplingAvailable() { return false; }

// Never asked for: the command line refuses --rate in this build.
std::unique_ptr<OutputSink> MakeResamplingSink(std::unique_ptr<OutputSink> inner, std::uint32_t) { return inner; }

#endif

} // namespace corvane::convert
