// libFuzzer target: one input drives a filter through a type, switches, a
// mix text, a zoom table and a few frames. Build with clang and
// -DVELMO_FUZZ=ON; run build/tests/velmo_framefilter_fuzzer -detect_leaks=0
// CORPUS_DIR (fontconfig keeps its caches behind encoded offsets, which the
// per-input leak check takes for leaks; they are freed at exit).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framefilter/MyTransFilter.h"

namespace {

// Turns the fuzzer's bytes into numbers and text, read front to back.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Takes up to four bytes, high byte first: 01 90 gives 400. Past the end the bytes count as
    // zero, so a short input still drives the whole sequence.
    std::uint32_t Take(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | (pos_ < size_ ? data_[pos_++] : 0);
        return v;
    }
    std::string Text(std::size_t max) {
        const std::size_t n =
            std::min<std::size_t>(Take(1) % (max + 1), size_ - std::min(pos_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Fixed answers and an empty callback keep the run dependent on the input.
class NullOwner final : public velmo::IFilterOwner {
  public:
    void Motion() override {}
    int FontCharset() const override { return 1; }
    bool SnapFlip() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The filter outlives the single input, so a pending still request or a stored still can carry
    // over to the next one.
    static velmo::MyTransFilter* filter =
        new velmo::MyTransFilter();  // one 15 MB table for the run
    static NullOwner owner;
    Input in(data, size);
    filter->SetOwner(in.Take(1) % 2 ? &owner : nullptr);
    // The ranges, -4 to 395 here and -4 to 295 for h, include zero and negative sizes.
    const int w = static_cast<int>(in.Take(2) % 400) - 4;
    const int h = static_cast<int>(in.Take(2) % 300) - 4;
    static const velmo::DWORD kCompressions[] = {velmo::FOURCC_YUY2, velmo::BI_RGB, 0x32424752, 3};
    velmo::AM_MEDIA_TYPE mt;
    mt.majortype = in.Take(1) % 8 ? velmo::MEDIATYPE_Video : velmo::MEDIATYPE_Audio;
    mt.formattype = velmo::FORMAT_VideoInfo;
    velmo::VIDEOINFOHEADER vih;
    vih.bmiHeader.biSize = in.Take(1) % 8 ? 40 : 0;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = static_cast<velmo::LONG>(in.Take(4));
    vih.bmiHeader.biBitCount = static_cast<velmo::WORD>(in.Take(1) % 2 ? 24 : in.Take(1));
    vih.bmiHeader.biCompression = kCompressions[in.Take(1) % 4];
    // The format block is either the full header or 0 to 89 bytes long, so the copy below is
    // limited to the shorter of the two.
    mt.format.resize(in.Take(1) % 8 ? sizeof vih : in.Take(1) % 90);
    std::memcpy(mt.format.data(), &vih, std::min(mt.format.size(), sizeof vih));
    // The result is ignored on purpose of coverage: the calls below also run after a refused type.
    filter->CheckInputType(&mt);
    // One bit per switch; bit 64 chooses the row order of the copy at the end.
    const std::uint32_t switches = in.Take(1);
    filter->SetDateStampEnabled(switches & 1);
    filter->SetTimeStampEnabled(switches & 2);
    filter->SetStillByFilter(switches & 4);
    filter->SetStreamDebug(switches & 8);
    filter->SetMotionEnabled(switches & 16);
    if (switches & 32)
        filter->RequestStill();
    filter->SetMixText(in.Text(64));
    filter->SetElapsedTime(static_cast<int>(in.Take(1)), static_cast<int>(in.Take(1)), 3);
    std::vector<std::uint32_t> table(in.Take(2));
    for (auto& e : table)
        e = in.Take(1) % 2 ? in.Take(2) : in.Take(4);
    // The width is drawn separately from the table, so the two need not agree. The size is passed
    // in bytes, four per entry.
    filter->SetZoom(static_cast<int>(in.Take(2)), table.data(), static_cast<int>(table.size() * 4));
    const std::size_t frameBytes = static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0) * 3;
    for (int k = 0; k < 3; ++k) {
        // The frame's own size, a little more or less, or nothing.
        const std::size_t jitter = in.Take(1) % 9;
        // A jitter of 5 gives exactly frameBytes, and 1 to 8 give 4 less to 3 more. Taking the
        // maximum before subtracting keeps the unsigned result from wrapping below zero.
        const std::size_t bytes =
            jitter == 0 ? 0 : std::max<std::size_t>(frameBytes + jitter, 5) - 5;
        std::vector<velmo::BYTE> frame(bytes);
        for (auto& b : frame)
            b = static_cast<velmo::BYTE>(in.Take(1));
        velmo::MemorySample sample(frame.empty() ? nullptr : frame.data(),
                                   static_cast<velmo::LONG>(frame.size()));
        // The first time can be later than the second; shifted by 20 bits it still fits in 64.
        sample.SetTime(static_cast<std::int64_t>(in.Take(4)) << 20,
                       static_cast<std::int64_t>(in.Take(4)));
        sample.SetMediaTime(in.Take(4), in.Take(4));
        filter->Transform(&sample);
    }
    std::vector<velmo::BYTE> still(16 * 16 * 3);
    // The target is 16x16 whatever the still's size, which exercises both cutting and padding.
    filter->CopyStill(still.data(), 16, 16, switches & 64);
    return 0;
}
