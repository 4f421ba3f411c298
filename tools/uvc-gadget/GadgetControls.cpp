// The gadget camera's control requests, answered from the family's model.
#include "GadgetControls.h"

#include <linux/usb/video.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmo::uvcgadget {

namespace {

using devices::CameraModelProperties;
using devices::CameraModelProperty;

// These codes are kept in errorCode_ and read back by the host through the request error code
// control; the stall itself carries no reason.
constexpr std::uint8_t kErrorNone = 0x00;
constexpr std::uint8_t kErrorOutOfRange = 0x04;
constexpr std::uint8_t kErrorInvalidUnit = 0x05;
constexpr std::uint8_t kErrorInvalidControl = 0x06;
constexpr std::uint8_t kErrorInvalidRequest = 0x07;

// GET_INFO: both GET and SET are supported.
constexpr std::uint8_t kInfoGetSet = 0x03;
// Used for the request error code control, which the host can read but not set.
constexpr std::uint8_t kInfoGet = 0x01;

// The extension unit's one control: the 4-byte register request.
constexpr int kXuSelector = 1;
constexpr int kXuSize = 4;

// The payload the streaming interface announces (its largest isochronous packet).
constexpr std::uint32_t kMaxPayload = 1024;

// One row of the table that ties a UVC control to a model property. Both the descriptor bitmaps
// and the request answers are built from these rows, so a control is announced and served under
// the same condition.
struct ControlSpec {
    int entity;
    int selector;
    int bit;  // in the entity's bmControls
    const char* name;
    int size;
    bool isSigned;
    // Chooses the table that property indexes: m.procAmp when true, m.camCtl when false. The flag
    // and the index have to be changed together.
    bool procAmp;
    LONG property;
    bool autoForm;  // the property's automatic switch, a boolean control
};

// The controls the settings window reaches, by the property they carry.
// Exposure is left out: the model counts it in powers of two of seconds, the
// UVC control in 100 microseconds, and the settings window never uses it.
constexpr ControlSpec kControls[] = {
    {kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, 0, "brightness", 2, true, true,
     devices::kProcAmpBrightness, false},
    {kProcessingUnitId, UVC_PU_CONTRAST_CONTROL, 1, "contrast", 2, false, true,
     devices::kProcAmpContrast, false},
    {kProcessingUnitId, UVC_PU_HUE_CONTROL, 2, "hue", 2, true, true, devices::kProcAmpHue,
     false},
    {kProcessingUnitId, UVC_PU_SATURATION_CONTROL, 3, "saturation", 2, false, true,
     devices::kProcAmpSaturation, false},
    {kProcessingUnitId, UVC_PU_SHARPNESS_CONTROL, 4, "sharpness", 2, false, true,
     devices::kProcAmpSharpness, false},
    {kProcessingUnitId, UVC_PU_GAMMA_CONTROL, 5, "gamma", 2, false, true, devices::kProcAmpGamma,
     false},
    {kProcessingUnitId, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 6, "white-balance", 2, false,
     true, devices::kProcAmpWhiteBalance, false},
    {kProcessingUnitId, UVC_PU_BACKLIGHT_COMPENSATION_CONTROL, 8, "backlight", 2, false, true,
     devices::kProcAmpBacklightCompensation, false},
    {kProcessingUnitId, UVC_PU_GAIN_CONTROL, 9, "gain", 2, false, true, devices::kProcAmpGain,
     false},
    {kProcessingUnitId, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, 10, "power-line", 1, false, true,
     devices::kProcAmpPowerlineFrequency, false},
    {kProcessingUnitId, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 12, "white-balance-auto", 1,
     false, true, devices::kProcAmpWhiteBalance, true},
    {kCameraTerminalId, UVC_CT_AE_PRIORITY_CONTROL, 2, "ae-priority", 1, false, false,
     devices::kCamCtlAutoExposurePriority, false},
    {kCameraTerminalId, UVC_CT_FOCUS_ABSOLUTE_CONTROL, 5, "focus", 2, false, false,
     devices::kCamCtlFocus, false},
    {kCameraTerminalId, UVC_CT_FOCUS_AUTO_CONTROL, 17, "focus-auto", 1, false, false,
     devices::kCamCtlFocus, true},
};

// The reference points into m, so m must outlive it; both callers keep the properties in a local
// for that reason.
const CameraModelProperty& PropertyOf(const CameraModelProperties& m, const ControlSpec& c) {
    return c.procAmp ? m.procAmp[c.property] : m.camCtl[c.property];
}

// Whether the model has the control: the property, and for an automatic
// switch a property that can be automatic.
[[nodiscard]] bool Offered(const CameraModelProperties& m, const ControlSpec& c) {
    const CameraModelProperty& p = PropertyOf(m, c);
    if (!p.present)
        return false;
    // A plain value only needs its property to be present. The focus-auto row, for example, also
    // needs the auto flag in the focus property's capability flags.
    return !c.autoForm || (p.range.CapsFlags & devices::kPropertyFlagsAuto) != 0;
}

// Builds a bmControls bitmap with the lowest bits in the first byte. The byte count passed in must
// cover the highest bit the table uses for that entity.
std::vector<std::uint8_t> ControlBits(WORD productId, int entity, std::size_t bytes) {
    const CameraModelProperties m = devices::CameraModelPropertiesOf(productId);
    std::vector<std::uint8_t> bits(bytes, 0);
    // Bit 10 (power-line) lands in byte 1 as mask 0x04, and bit 17 (focus-auto) in byte 2 as mask
    // 0x02.
    for (const ControlSpec& c : kControls)
        if (c.entity == entity && Offered(m, c))
            bits[static_cast<std::size_t>(c.bit / 8)] |= static_cast<std::uint8_t>(1u << (c.bit % 8));
    return bits;
}

// Writes the low bytes of the value, least significant first, as USB expects. Going through
// unsigned keeps the shifts well defined for negative values: -64 in two bytes becomes C0 FF.
std::vector<std::uint8_t> Encode(int value, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < size; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
    return out;
}

// The reverse of Encode; data must hold at least size bytes.
int Decode(const std::uint8_t* data, int size, bool isSigned) {
    std::uint32_t u = 0;
    for (int i = 0; i < size; ++i)
        u |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    // Extends the sign of a short value: C0 FF reads as 0xFFC0, bit 15 is set, the upper half is
    // filled with ones and the result is -64. Four-byte values already have their sign in place,
    // and shifting by 32 for them would be undefined.
    if (isSigned && size < 4 && (u & (1u << (8 * size - 1))) != 0)
        u |= ~((1u << (8 * size)) - 1);
    return static_cast<int>(u);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 as
    // an int would run into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Trims a reply to the length the host asked for. A reply shorter than that is sent as it is,
// without padding.
Response Bytes(std::vector<std::uint8_t> data, std::uint16_t length) {
    if (data.size() > length)
        data.resize(length);
    return {false, std::move(data)};
}

}  // namespace

// Groups the model's YUY2 formats into one entry per size with its list of intervals. The position
// in the result plus one is the frame index used in the probe and commit blocks, so the order here
// is part of what the host sees.
std::vector<FrameSize> GadgetFrameSizes(WORD productId) {
    std::vector<FrameSize> sizes;
    std::vector<devices::VideoFormat> formats = devices::CameraModelFormats(productId);
    // The model lists its default first; the descriptor keeps the sizes in order.
    std::stable_sort(formats.begin(), formats.end(),
                     [](const devices::VideoFormat& a, const devices::VideoFormat& b) {
                         // Compares by area, smallest first; the stable sort leaves formats of
                         // equal area in the model's order.
                         return a.width * a.height < b.width * b.height;
                     });
    for (const devices::VideoFormat& f : formats) {
        if (f.pixelFormat != devices::PixelFormat::Yuy2)
            continue;
        if (sizes.empty() || sizes.back().width != f.width || sizes.back().height != f.height)
            sizes.push_back({f.width, f.height, {}});
        auto& intervals = sizes.back().intervals;
        const auto interval = static_cast<std::uint32_t>(f.frameInterval);
        // The model may list the same size and interval more than once; a repeat is dropped.
        if (std::find(intervals.begin(), intervals.end(), interval) == intervals.end())
            intervals.push_back(interval);
    }
    // Ascending order is relied on later: FillProbeDefaults takes the front as the shortest
    // interval, and FixProbe settles ties by it.
    for (auto& s : sizes)
        std::sort(s.intervals.begin(), s.intervals.end());
    return sizes;
}

std::vector<std::uint8_t> ProcessingUnitControls(WORD productId) {
    // Two bytes hold bits 0 to 15; the highest processing unit bit in the table is 12.
    return ControlBits(productId, kProcessingUnitId, 2);
}

std::vector<std::uint8_t> CameraTerminalControls(WORD productId) {
    // Three bytes are needed because focus-auto sits at bit 17.
    return ControlBits(productId, kCameraTerminalId, 3);
}

// Sets up a control entry for each row the model offers and leaves the others out, so that Setup
// later finds nothing for them and stalls with the invalid control code.
GadgetControls::GadgetControls(WORD productId, int controlInterface, int streamingInterface,
                               int extensionUnitId)
    : controlInterface_(controlInterface),
      streamingInterface_(streamingInterface),
      extensionUnitId_(extensionUnitId),
      frames_(GadgetFrameSizes(productId)) {
    const CameraModelProperties m = devices::CameraModelPropertiesOf(productId);
    for (const ControlSpec& c : kControls) {
        if (!Offered(m, c))
            continue;
        const CameraModelProperty& p = PropertyOf(m, c);
        Control control;
        control.name = c.name;
        control.size = c.size;
        control.isSigned = c.isSigned;
        // The switch has no range of its own in the model, so it becomes 0 or 1, and its default
        // is derived from the property's default flags.
        if (c.autoForm) {
            control.min = 0;
            control.max = 1;
            control.def = p.defaultFlags == devices::kPropertyFlagsAuto ? 1 : 0;
        } else {
            control.min = p.range.Min;
            control.max = p.range.Max;
            control.res = p.range.SteppingDelta;
            control.def = p.range.Default;
        }
        control.value = control.def;
        controls_[{c.entity, c.selector}] = control;
    }
    // Needs frames_ to be filled already, since the default frame and interval are taken from it.
    FillProbeDefaults(&probe_);
    // Starting with the same block means Committed can report a size and interval even before the
    // host has committed anything.
    commit_ = probe_;
}

// Returns null for a control the model lacks. The entries are added only in the constructor, so
// the set of controls does not change between requests.
GadgetControls::Control* GadgetControls::Find(int entity, int selector) {
    auto it = controls_.find({entity, selector});
    return it == controls_.end() ? nullptr : &it->second;
}

// Gives 0 for a control that is not offered, which a caller cannot tell from a real value of 0.
int GadgetControls::Current(int entity, int selector) const {
    auto it = controls_.find({entity, selector});
    return it == controls_.end() ? 0 : it->second.value;
}

// Reports zeros when the model has no YUY2 sizes. Otherwise the size is looked up by the committed
// frame index and the interval is read from the committed block itself.
void GadgetControls::Committed(int* width, int* height, std::uint32_t* interval) const {
    *width = *height = 0;
    *interval = 0;
    if (frames_.empty())
        return;
    // Byte 3 is a frame index counted from 1, hence the clamp and the subtraction. The empty check
    // above must come first, because clamp needs its upper bound to be no lower than 1.
    const FrameSize& f = frames_[std::clamp<std::size_t>(commit_[3], 1, frames_.size()) - 1];
    *width = f.width;
    *height = f.height;
    *interval = Get32(commit_.data() + 4);
}

// Swapping hands over the collected lines and leaves log_ empty, so each line is returned once.
std::vector<std::string> GadgetControls::TakeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

// Refuses a request: it records the reason for a later error code read and drops any set that was
// waiting for its data.
Response GadgetControls::Stall(std::uint8_t errorCode) {
    errorCode_ = errorCode;
    pendingEntity_ = pendingSelector_ = -1;
    return {true, {}};
}

// Recognises a commit by its setup packet alone. Request type 0x21 is host to device, class,
// interface. The length is not looked at, so a match does not mean that Setup accepts the request.
bool GadgetControls::IsStreamCommit(const SetupRequest& r) const {
    return r.requestType == 0x21 && r.request == UVC_SET_CUR &&
           (r.index & 0xFF) == streamingInterface_ && (r.index >> 8) == 0 &&
           (r.value >> 8) == UVC_VS_COMMIT_CONTROL;
}

// Answers the setup stage. Reads are answered in full here, while a set is only noted in the
// pending fields and takes effect when Data receives its bytes.
Response GadgetControls::Setup(const SetupRequest& r) {
    // A new setup packet ends whatever came before it, so a set whose data never arrived cannot
    // claim the data of a later request.
    pendingEntity_ = pendingSelector_ = -1;
    if ((r.requestType & 0x60) != 0x20 || (r.requestType & 0x1F) != 0x01)
        return Stall(kErrorInvalidRequest);  // class requests to an interface only
    // An index of 0x0201 means interface 1, entity 2; the selector is likewise the high byte of
    // the value field. Entity 0 stands for the interface itself.
    const int interface = r.index & 0xFF;
    const int entity = r.index >> 8;
    const int selector = r.value >> 8;
    if (interface == streamingInterface_ && entity == 0)
        return StreamingRequest(selector, r.request, r.length);
    if (interface != controlInterface_)
        return Stall(kErrorInvalidUnit);
    if (entity == 0) {
        if (selector != UVC_VC_REQUEST_ERROR_CODE_CONTROL)
            return Stall(kErrorInvalidControl);
        if (r.request == UVC_GET_CUR) {
            // Reading the code does not clear it; it stays until another request changes it.
            const std::uint8_t code = errorCode_;
            return Bytes({code}, r.length);
        }
        if (r.request == UVC_GET_INFO)
            return Bytes({kInfoGet}, r.length);
        return Stall(kErrorInvalidRequest);
    }
    if (entity == extensionUnitId_)
        return ExtensionUnitRequest(selector, r.request, r.length);
    if (entity != kProcessingUnitId && entity != kCameraTerminalId)
        return Stall(kErrorInvalidUnit);
    Control* control = Find(entity, selector);
    if (control == nullptr)
        return Stall(kErrorInvalidControl);
    return ControlRequest(*control, entity, selector, r.request, r.length);
}

// Answers for one processing unit or camera terminal control. Successful reads reset the error
// code, and requests about the control's shape rather than its value go on to Describe.
Response GadgetControls::ControlRequest(Control& c, int entity, int selector,
                                        std::uint8_t request, std::uint16_t length) {
    std::vector<std::uint8_t> data;
    switch (request) {
        case UVC_SET_CUR:
            return AcceptSet(entity, selector, c.size, length);
        case UVC_GET_CUR:
        case UVC_GET_MIN:
        case UVC_GET_MAX:
        case UVC_GET_RES:
        case UVC_GET_DEF: {
            const int value = request == UVC_GET_CUR   ? c.value
                              : request == UVC_GET_MIN ? c.min
                              : request == UVC_GET_MAX ? c.max
                              : request == UVC_GET_RES ? c.res
                                                       : c.def;
            data = Encode(value, c.size);
            break;
        }
        default:
            return Describe(request, c.size, length);
    }
    errorCode_ = kErrorNone;
    return Bytes(std::move(data), length);
}

// Notes which control the coming data belongs to. The length must match exactly, so a 1-byte set
// of a 2-byte control is stalled. The reply holds size zero bytes; the real value comes through
// Data.
Response GadgetControls::AcceptSet(int entity, int selector, int size, std::uint16_t length) {
    if (length != size)
        return Stall(kErrorInvalidRequest);
    pendingEntity_ = entity;
    pendingSelector_ = selector;
    pendingLength_ = size;
    errorCode_ = kErrorNone;
    return {false, std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0)};
}

// Shared by the ordinary controls and the extension unit. The length answer is always a 2-byte
// number, so a size of 4 is sent as 04 00.
Response GadgetControls::Describe(std::uint8_t request, int size, std::uint16_t length) {
    if (request == UVC_GET_LEN) {
        errorCode_ = kErrorNone;
        return Bytes(Encode(size, 2), length);
    }
    if (request == UVC_GET_INFO) {
        errorCode_ = kErrorNone;
        return Bytes({kInfoGetSet}, length);
    }
    return Stall(kErrorInvalidRequest);
}

Response GadgetControls::ExtensionUnitRequest(int selector, std::uint8_t request,
                                              std::uint16_t length) {
    if (selector != kXuSelector)
        return Stall(kErrorInvalidControl);
    std::vector<std::uint8_t> data;
    switch (request) {
        case UVC_SET_CUR:
            return AcceptSet(extensionUnitId_, selector, kXuSize, length);
        case UVC_GET_CUR: {
            // The read passes a block of zeros as input, and the bridge's output is both logged
            // and returned to the host.
            const BYTE in[kXuSize] = {};
            BYTE out[kXuSize];
            bridge_.GetCurrent(in, out);
            devices::XuRequestRecord rec;
            std::memcpy(rec.dataOut, out, sizeof out);
            log_.push_back("xu " + devices::FormatXuRequestRecord(rec));
            data.assign(out, out + kXuSize);
            break;
        }
        // The limits are fixed byte patterns, not taken from the model: zeros for minimum and
        // default, FF in each byte for the maximum and 01 in each byte for the step.
        case UVC_GET_MIN:
        case UVC_GET_DEF:
            data.assign(kXuSize, 0x00);
            break;
        case UVC_GET_MAX:
            data.assign(kXuSize, 0xFF);
            break;
        case UVC_GET_RES:
            data.assign(kXuSize, 0x01);
            break;
        default:
            return Describe(request, kXuSize, length);
    }
    errorCode_ = kErrorNone;
    return Bytes(std::move(data), length);
}

// Prefers 640x480 and falls back to the first, smallest size. FixProbe then fills in the derived
// fields. With no sizes at all, only the format and frame index are set.
void GadgetControls::FillProbeDefaults(std::array<std::uint8_t, 48>* probe) const {
    probe->fill(0);
    std::size_t frame = 0;
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].width == 640 && frames_[i].height == 480)
            frame = i;
    (*probe)[2] = 1;  // the one format
    (*probe)[3] = static_cast<std::uint8_t>(frame + 1);
    // The front interval is the shortest, so the default asks for the highest frame rate of that
    // size.
    if (!frames_.empty())
        Put32(probe->data() + 4, frames_[frame].intervals.front());
    FixProbe(probe);
}

// Turns any block into one the gadget can stream: a valid frame index, an interval that size
// offers, and sizes worked out from them. Other bytes are left as the host sent them.
void GadgetControls::FixProbe(std::array<std::uint8_t, 48>* probe) const {
    if (frames_.empty())
        return;
    std::array<std::uint8_t, 48>& p = *probe;
    p[2] = 1;
    if (p[3] < 1 || p[3] > frames_.size())
        p[3] = 1;
    const FrameSize& f = frames_[p[3] - 1u];
    // The interval asked for becomes the nearest one the size offers.
    const std::uint32_t asked = Get32(p.data() + 4);
    // With 333333 and 666666 on offer, a request for 400000 is 66667 from the first and 266666
    // from the second, so 333333 wins. The larger number is always subtracted from because the
    // values are unsigned. A tie keeps the shorter interval.
    std::uint32_t best = f.intervals.front();
    for (std::uint32_t i : f.intervals)
        if ((i > asked ? i - asked : asked - i) < (best > asked ? best - asked : asked - best))
            best = i;
    Put32(p.data() + 4, best);
    // YUY2 takes two bytes per pixel, so 640x480 gives 614400 bytes per frame.
    Put32(p.data() + 18, static_cast<std::uint32_t>(f.width * f.height * 2));
    Put32(p.data() + 22, kMaxPayload);
}

Response GadgetControls::StreamingRequest(int selector, std::uint8_t request,
                                          std::uint16_t length) {
    if (selector != UVC_VS_PROBE_CONTROL && selector != UVC_VS_COMMIT_CONTROL)
        return Stall(kErrorInvalidControl);
    // Probe and commit share the code but keep separate blocks.
    auto& state = selector == UVC_VS_PROBE_CONTROL ? probe_ : commit_;
    // Limits the reply to the 48 bytes held, which keeps the iterator ranges below inside the
    // array.
    const std::size_t size = std::min<std::size_t>(length, state.size());
    std::array<std::uint8_t, 48> defaults{};
    switch (request) {
        case UVC_SET_CUR:
            // Any length from 1 to 48 is taken, since hosts may send a shorter block; Data then
            // overwrites only that many leading bytes.
            if (length == 0 || length > state.size())
                return Stall(kErrorInvalidRequest);
            pendingEntity_ = 0;
            pendingSelector_ = selector;
            pendingLength_ = length;
            return {false, std::vector<std::uint8_t>(length, 0)};
        case UVC_GET_CUR:
            return {false, std::vector<std::uint8_t>(state.begin(), state.begin() + size)};
        case UVC_GET_MIN:
        case UVC_GET_MAX:
        case UVC_GET_DEF:
            // Minimum, maximum and default all give the same block, built afresh so that the
            // negotiated state is untouched.
            FillProbeDefaults(&defaults);
            return {false, std::vector<std::uint8_t>(defaults.begin(), defaults.begin() + size)};
        case UVC_GET_LEN:
            return Bytes(Encode(34, 2), length);
        case UVC_GET_INFO:
            return Bytes({kInfoGetSet}, length);
        default:
            return Stall(kErrorInvalidRequest);
    }
}

// Finishes the set that Setup accepted, using the entity, selector and length noted there.
void GadgetControls::Data(const std::uint8_t* data, int length) {
    const int entity = pendingEntity_, selector = pendingSelector_;
    const int expected = pendingLength_;
    // Cleared before the checks, so the request is used up even if the data turns out to be too
    // short.
    pendingEntity_ = pendingSelector_ = -1;
    if (entity < 0 || data == nullptr || length < expected)
        return;
    if (entity == 0) {
        auto& state = selector == UVC_VS_PROBE_CONTROL ? probe_ : commit_;
        // Only the announced bytes are replaced; the rest of the block keeps its earlier values.
        std::copy(data, data + expected, state.begin());
        // Must run before the host reads the block back, because that read is how it learns what
        // its request was adjusted to.
        FixProbe(&state);
        // After a commit the probe block follows it, so a later probe read shows the setting in
        // force.
        if (selector == UVC_VS_COMMIT_CONTROL)
            probe_ = commit_;
        return;
    }
    if (entity == extensionUnitId_) {
        BYTE block[kXuSize];
        // Four bytes are certain to be there: AcceptSet noted kXuSize as the length, and shorter
        // data has already been turned away.
        std::memcpy(block, data, sizeof block);
        devices::XuRequestRecord rec;
        rec.isSet = true;
        std::memcpy(rec.dataIn, block, sizeof block);
        // The bridge's result goes into the log record only; it does not change errorCode_.
        rec.result = bridge_.SetCurrent(block, false);
        log_.push_back("xu " + devices::FormatXuRequestRecord(rec));
        return;
    }
    Control* c = Find(entity, selector);
    if (c == nullptr)
        return;
    const int value = Decode(data, c->size, c->isSigned);
    // The class driver clamps to the range it read; a value outside it is
    // refused as a device refuses it.
    if (value < c->min || value > c->max) {
        // The setup stage has already been answered, so there is no stall here. The old value
        // stays and the host can learn of the refusal by reading the error code.
        errorCode_ = kErrorOutOfRange;
        log_.push_back(std::string(entity == kProcessingUnitId ? "pu " : "ct ") + c->name +
                       " refused " + std::to_string(value));
        return;
    }
    c->value = value;
    log_.push_back(std::string(entity == kProcessingUnitId ? "pu " : "ct ") + c->name + " set " +
                   std::to_string(value));
}

}  // namespace velmo::uvcgadget
