#include "convert/output/wave_writer.h"

#include <algorithm>
#include <utility>

namespace corvane::convert {

WaveFileWriter::~WaveFileWriter() { Discard(); }

void WaveFileWriter::Discard() {
    // Closed without the header being rewritten.
    output_.Discard();
    buffer_.clear();
}

Status WaveFileWriter::Open(const std::filesystem::path& folder, const std::filesystem::path& path,
                            const ReplaceCheck& check, bool marked) {
    Discard();
    failure_.reset();
    modificationTime_.reset();
    if (Status opened = output_.Open(folder, path, check); !opened) return Fail(opened.Error());

    format_ = {};
    marked_ = marked;
    trailer_.clear();
    dataSize_ = 0;
    SetSizes();
    // The placeholder header opens the buffer; it goes out with the first
    // piece of audio.
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    const auto header = header_.Bytes();
    buffer_.insert(buffer_.end(), header.begin(), header.end());
    written_ = 0;
    expectedSize_.reset();
    headerWritten_.clear();
    return {};
}

void WaveFileWriter::WriteBuffer() {
    if (buffer_.empty()) return;
    if (written_ == 0 && expectedSize_ && *expectedSize_ + trailer_.size() <= LargestWaveData(marked_)) {
        // The header goes out once, with the sizes the file will have.
        const WaveHeaderImage image = WaveHeader(format_, static_cast<std::uint32_t>(*expectedSize_), marked_,
                                                 static_cast<std::uint32_t>(trailer_.size()));
        const auto header = image.Bytes();
        std::copy(header.begin(), header.end(), buffer_.begin());
        headerWritten_.assign(header.begin(), header.end());
    }
    output_.File().Write(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
}

Status WaveFileWriter::Flush() {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    if (!failure_) {
        try {
            WriteBuffer();
        } catch (const platform::FileError& e) {
            Fail(FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    return failure_ ? Status(*failure_) : Status();
}

Failure WaveFileWriter::Fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
    return *failure_;
}

void WaveFileWriter::SetSizes() {
    header_ = WaveHeader(format_, dataSize_, marked_, static_cast<std::uint32_t>(trailer_.size()));
}

void WaveFileWriter::SetTrailer(std::vector<std::uint8_t> chunks) {
    trailer_ = std::move(chunks);
    SetSizes();
}

void WaveFileWriter::SetFormat(const WaveFormat& format) {
    format_ = format;
    SetSizes();
}

Status WaveFileWriter::Write(std::span<const std::uint8_t> data) {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    // The sizes are 32-bit fields: an output that would outgrow them cannot
    // be described by its header and is refused rather than written wrongly.
    if (dataSize_ + static_cast<std::uint64_t>(data.size()) + trailer_.size() > LargestWaveData(marked_)) {
        Fail({0, "the output would pass the 4 GiB size limit of a WAV file", FailureReason::OutputTooLarge});
    } else {
        dataSize_ += static_cast<std::uint32_t>(data.size());
        SetSizes();
    }
    if (!failure_) {
        try {
            if (buffer_.size() + data.size() > kBufferBytes) {
                WriteBuffer();
                if (data.size() >= kBufferBytes) {
                    output_.File().Write(data);
                    written_ += data.size();
                    data = {};
                }
            }
            buffer_.insert(buffer_.end(), data.begin(), data.end());
        } catch (const platform::FileError& e) {
            Fail(FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    return failure_ ? Status(*failure_) : Status();
}

Status WaveFileWriter::Finish() {
    Result<SealedOutput> sealed = Seal();
    if (!sealed) return sealed.Error();
    if (Status placed = sealed->Place(); !placed) return Fail(placed.Error());
    return {};
}

Result<SealedOutput> WaveFileWriter::Seal() {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    if (!failure_) {
        try {
            // An odd-sized chunk is followed by a pad byte.
            if (dataSize_ % 2 != 0) buffer_.push_back(0);
            buffer_.insert(buffer_.end(), trailer_.begin(), trailer_.end());
            if (written_ == 0) {
                // Everything is still here: the final header goes out
                // with the audio in one piece.
                expectedSize_.reset();
                const auto header = header_.Bytes();
                std::copy(header.begin(), header.end(), buffer_.begin());
                WriteBuffer();
            } else {
                WriteBuffer();
                const auto header = header_.Bytes();
                if (!std::equal(header.begin(), header.end(), headerWritten_.begin(), headerWritten_.end())) {
                    output_.File().Seek(0);
                    output_.File().Write(header);
                }
            }
        } catch (const platform::FileError& e) {
            Fail(FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    if (failure_) {
        Discard();
        return *failure_;
    }
    buffer_.clear();
    return SealedOutput{std::move(output_), modificationTime_};
}

} // namespace corvane::convert
