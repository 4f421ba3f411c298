// V4L2 cameras driven through a fake node set: discovery and naming from a
// recorded sysfs tree, control mapping, the extension unit's control query
// and memory-mapped streaming, all through an injected environment.
#include <devices/V4l2Camera.h>

#include "TestSupport.h"
#include "UsbDescriptorFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <regex>
#include <thread>

namespace velmo::devices::test {
namespace {

namespace fs = std::filesystem;

// One control as the fake driver holds it: query is copied out whole by VIDIOC_QUERYCTRL, while
// value is the current setting and moves away from query.default_value as VIDIOC_S_CTRL calls
// arrive.
struct FakeControl {
    v4l2_queryctrl query{};
    int value = 0;
};

// Record of one UVCIOC_CTRL_QUERY. The data bytes are those the caller passed in, taken before any
// answer is written, and stay zero when size is not 4.
struct XuCall {
    int unit, selector, query, size;
    BYTE data[4];
};

// A set of fake V4L2 nodes answering the ioctls the layer issues.
class FakeV4l2 {
  public:
    // SetUp fills this by position, so the order openable, deviceCaps, card matters. The defaults
    // describe an ordinary streaming capture node.
    struct Node {
        bool openable = true;
        std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        std::string card = "Velmo USB Camera";
    };

    // Held by Open, Close, Ioctl and Mmap for their whole run, because a stream calls in from its
    // own thread while the test thread looks at the same state. It is not recursive, so code
    // already holding it must not call those methods.
    std::mutex mutex;
    std::map<std::string, Node> nodes;
    // Descriptors now open, each with the path it came from. Its size tells a test whether a
    // descriptor was left open.
    std::map<int, std::string> fds;
    // Only ever counts up, so a closed number is not handed out again and a late call on it gets
    // EBADF.
    int nextFd = 100;
    // One set of controls shared by every node. A map keeps references to its elements valid when
    // more are added, which AddControl's return value relies on.
    std::map<std::uint32_t, FakeControl> controls;
    // Accepted VIDIOC_S_CTRL calls in order, as id and value, so tests can check that one control
    // was written before another.
    std::vector<std::pair<std::uint32_t, int>> setCalls;
    // Every extension unit request in order, including those made to fail through xuErrno.
    std::vector<XuCall> xuCalls;
    // When not zero, extension unit requests fail with this errno after being recorded. sFmtErrno
    // does the same for VIDIOC_S_FMT.
    int xuErrno = 0;
    int sFmtErrno = 0;
    // Streaming
    std::uint32_t width = 0, height = 0;
    // The frame memory, indexed by V4L2 buffer index. Mmap hands out pointers into these vectors,
    // so they must not be resized while a stream has them mapped.
    std::vector<std::vector<BYTE>> buffers;
    // Buffer indices waiting to be filled. VIDIOC_QBUF adds at the back and VIDIOC_DQBUF takes
    // from the front, so buffers come back in the order they were queued.
    std::deque<std::uint32_t> queued;
    bool streaming = false;
    // Counts over the life of the fake and is not reset by a new stream. Timestamps and the unplug
    // point are both derived from it.
    int framesDelivered = 0;
    // A negative value means the camera is never unplugged.
    int unplugAfter = -1;  // DQBUF fails with ENODEV after this many frames
    // The frame interval as the caller asked for it, kept because VIDIOC_S_PARM overwrites the
    // request with the interval chosen.
    std::uint32_t timeperframeNum = 0, timeperframeDen = 0;

    // White balance, exposure and focus each come with their automatic switch, which starts in the
    // automatic state. Tests depend on these limits, so changing one here means changing the
    // expected values below.
    FakeV4l2() {
        AddControl(V4L2_CID_BRIGHTNESS, -64, 64, 1, 0);
        AddControl(V4L2_CID_CONTRAST, 0, 95, 1, 32);
        AddControl(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600);
        AddControl(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1);
        // Entry 3 is the V4L2 "auto" choice, which the layer is expected to hide by reporting a
        // maximum of 2.
        AddControl(V4L2_CID_POWER_LINE_FREQUENCY, 0, 3, 1, 2);
        AddControl(V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250);
        AddControl(V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY);
        AddControl(V4L2_CID_FOCUS_ABSOLUTE, 0, 250, 5, 0);
        AddControl(V4L2_CID_FOCUS_AUTO, 0, 1, 1, 1);
        // A disabled control still answers VIDIOC_QUERYCTRL with success, so the layer can tell it
        // is unusable only by looking at the flag.
        AddControl(V4L2_CID_GAIN, 0, 255, 1, 0).query.flags = V4L2_CTRL_FLAG_DISABLED;
    }
    // Adds a control, or redefines the range of one already there, and sets its current value to
    // the default. The reference returned lets a caller adjust it on the spot, for example
    // AddControl(id, 0, 10, 1, 4).value = 7 for a value that differs from the default.
    FakeControl& AddControl(std::uint32_t id, int min, int max, int step, int def) {
        FakeControl& c = controls[id];
        c.query.id = id;
        c.query.minimum = min;
        c.query.maximum = max;
        c.query.step = step;
        c.query.default_value = def;
        c.value = def;
        return c;
    }

    // Fails with ENOENT for an unknown path and EACCES for a known node marked as not openable,
    // the two cases a real open would tell apart.
    int Open(const char* path) {
        std::lock_guard lock(mutex);
        auto it = nodes.find(path);
        if (it == nodes.end() || !it->second.openable) {
            errno = it == nodes.end() ? ENOENT : EACCES;
            return -1;
        }
        fds[nextFd] = path;
        return nextFd++;
    }
    // Closing a descriptor twice, or one never opened, erases nothing and returns -1.
    int Close(int fd) {
        std::lock_guard lock(mutex);
        return fds.erase(fd) ? 0 : -1;
    }
    // Takes no lock, since Ioctl calls it with the mutex already held.
    int Fail(int e) {
        errno = e;
        return -1;
    }

    // Answers one request the way a driver would: 0 on success, or -1 with errno set. The argument
    // is cast by request code, so each case trusts the caller to pass the struct that belongs to
    // that code.
    int Ioctl(int fd, unsigned long request, void* arg) {
        std::lock_guard lock(mutex);
        auto f = fds.find(fd);
        if (f == fds.end())
            return Fail(EBADF);
        // Open registers only paths found in nodes, so this lookup finds an existing entry and
        // does not create one.
        const Node& node = nodes[f->second];
        switch (request) {
            case VIDIOC_QUERYCAP: {
                auto* cap = static_cast<v4l2_capability*>(arg);
                std::memset(cap, 0, sizeof *cap);
                std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s",
                              node.card.c_str());
                // V4L2_CAP_DEVICE_CAPS is what tells the reader that device_caps is filled in and
                // describes this node rather than the whole device.
                cap->capabilities = node.deviceCaps | V4L2_CAP_DEVICE_CAPS;
                cap->device_caps = node.deviceCaps;
                return 0;
            }
            case VIDIOC_QUERYCTRL: {
                auto* q = static_cast<v4l2_queryctrl*>(arg);
                // Matches exact ids only, so a query that walks the controls with
                // V4L2_CTRL_FLAG_NEXT_CTRL ends in EINVAL.
                auto it = controls.find(q->id);
                if (it == controls.end())
                    return Fail(EINVAL);
                *q = it->second.query;
                return 0;
            }
            case VIDIOC_G_CTRL: {
                auto* c = static_cast<v4l2_control*>(arg);
                auto it = controls.find(c->id);
                if (it == controls.end())
                    return Fail(EINVAL);
                c->value = it->second.value;
                return 0;
            }
            case VIDIOC_S_CTRL: {
                auto* c = static_cast<v4l2_control*>(arg);
                auto it = controls.find(c->id);
                if (it == controls.end())
                    return Fail(EINVAL);
                // Both limits are allowed: brightness accepts -64 and 64, while 65 fails with
                // ERANGE and leaves the value and setCalls as they were.
                if (c->value < it->second.query.minimum || c->value > it->second.query.maximum)
                    return Fail(ERANGE);
                it->second.value = c->value;
                setCalls.emplace_back(c->id, c->value);
                return 0;
            }
            case UVCIOC_CTRL_QUERY: {
                auto* q = static_cast<uvc_xu_control_query*>(arg);
                XuCall call{q->unit, q->selector, q->query, q->size, {}};
                if (q->size == 4)
                    std::memcpy(call.data, q->data, 4);
                // Recorded before the failure check, so a request that is made to fail still
                // counts as having reached the driver.
                xuCalls.push_back(call);
                if (xuErrno)
                    return Fail(xuErrno);
                // The answer is the same for every read, whatever was requested before it. Four
                // bytes are written regardless of size, so the caller's buffer must hold four.
                if (q->query == UVC_GET_CUR) {
                    const BYTE answer[4] = {0x2A, 0x11, 0x06, 0xFF};
                    std::memcpy(q->data, answer, 4);
                }
                return 0;
            }
            case VIDIOC_ENUM_FMT: {
                auto* d = static_cast<v4l2_fmtdesc*>(arg);
                // Two formats, then EINVAL at index 2, which is how V4L2 marks the end of an
                // enumeration. The sizes, however, are listed for YUYV alone.
                const std::uint32_t formats[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV};
                if (d->index >= 2)
                    return Fail(EINVAL);
                d->pixelformat = formats[d->index];
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES: {
                auto* e = static_cast<v4l2_frmsizeenum*>(arg);
                // Two sizes for YUYV and none for MJPEG. With two rates and two output pixel
                // formats this gives the 2 x 2 x 2 = 8 capabilities a test below counts.
                const std::uint32_t sizes[][2] = {{640, 480}, {320, 240}};
                if (e->index >= 2 || e->pixel_format != V4L2_PIX_FMT_YUYV)
                    return Fail(EINVAL);
                e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                e->discrete.width = sizes[e->index][0];
                e->discrete.height = sizes[e->index][1];
                return 0;
            }
            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto* e = static_cast<v4l2_frmivalenum*>(arg);
                if (e->index >= 2)
                    return Fail(EINVAL);
                e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                e->discrete.numerator = 1;
                // 1/30 s at index 0 and 1/15 s at index 1, the same for every size and format.
                e->discrete.denominator = e->index == 0 ? 30 : 15;
                return 0;
            }
            // Takes any size as asked and remembers it, because VIDIOC_REQBUFS sizes the buffers
            // from it and VIDIOC_DQBUF uses the width to find the top row.
            case VIDIOC_S_FMT: {
                if (sFmtErrno)
                    return Fail(sFmtErrno);
                auto* fmt = static_cast<v4l2_format*>(arg);
                width = fmt->fmt.pix.width;
                height = fmt->fmt.pix.height;
                // YUYV takes two bytes per pixel with no padding: 640x480 gives 1280 bytes per
                // line and 614400 per image.
                fmt->fmt.pix.bytesperline = width * 2;
                fmt->fmt.pix.sizeimage = width * height * 2;
                return 0;
            }
            case VIDIOC_S_PARM: {
                auto* p = static_cast<v4l2_streamparm*>(arg);
                // The request must be saved first, as the same fields carry the answer back.
                timeperframeNum = p->parm.capture.timeperframe.numerator;
                timeperframeDen = p->parm.capture.timeperframe.denominator;
                // Like the UVC driver: the nearest interval the camera has.
                const double t = timeperframeDen ? double(timeperframeNum) / timeperframeDen : 0;
                p->parm.capture.timeperframe.numerator = 1;
                // The dividing line is halfway between the two intervals, 0.05 s. A request of
                // 0.04 s gives 1/30 and one of 1/15 s gives 1/15; a zero denominator counts as 0 s
                // and gives 1/30.
                p->parm.capture.timeperframe.denominator = t < (1.0 / 30 + 1.0 / 15) / 2 ? 30 : 15;
                return 0;
            }
            case VIDIOC_REQBUFS: {
                auto* r = static_cast<v4l2_requestbuffers*>(arg);
                // A count of zero is V4L2's way to release all buffers. Pointers handed out by
                // Mmap are invalid from here on.
                if (r->count == 0) {
                    buffers.clear();
                    queued.clear();
                    return 0;
                }
                // Grants three buffers whatever was asked, so the caller has to read the count
                // back. VIDIOC_S_FMT must come first, or width and height are still zero and the
                // buffers empty.
                r->count = 3;
                buffers.assign(3, std::vector<BYTE>(width * height * 2));
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                if (b->index >= buffers.size())
                    return Fail(EINVAL);
                b->length = static_cast<std::uint32_t>(buffers[b->index].size());
                // The offset only identifies the buffer: index 2 becomes 0x200000, and Mmap
                // divides by the same step to get 2 back. The two constants must change together.
                b->m.offset = b->index * 0x100000;
                return 0;
            }
            case VIDIOC_QBUF:
                queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
                return 0;
            case VIDIOC_STREAMON:
                streaming = true;
                return 0;
            case VIDIOC_STREAMOFF:
                streaming = false;
                return 0;
            // Fills the oldest queued buffer and returns it. The unplug check comes before the
            // queue check, so with unplugAfter at 5 frames 0 to 4 are delivered and each later
            // call fails with ENODEV, even if no buffer is queued.
            case VIDIOC_DQBUF: {
                if (unplugAfter >= 0 && framesDelivered >= unplugAfter)
                    return Fail(ENODEV);
                if (queued.empty())
                    return Fail(EAGAIN);
                auto* b = static_cast<v4l2_buffer*>(arg);
                b->index = queued.front();
                queued.pop_front();
                // Top row bright, the rest dark.
                auto& buf = buffers[b->index];
                for (std::size_t i = 0; i < buf.size(); i += 2) {
                    // Even bytes are brightness and odd bytes colour. At width 320 the top row is
                    // bytes 0 to 639. Colour at 128 is neutral, so the picture is grey and an RGB
                    // conversion gives equal channels.
                    buf[i] = i < width * 2 ? 200 : 50;
                    buf[i + 1] = 128;
                }
                b->bytesused = static_cast<std::uint32_t>(buf.size());
                // Timestamps advance by 33333 microseconds per frame whatever rate was set, and
                // the split by 30 keeps tv_usec below one million: frame 29 is 966657, frame 30 is
                // one full second.
                b->timestamp.tv_sec = framesDelivered / 30;
                b->timestamp.tv_usec = (framesDelivered % 30) * 33333;
                ++framesDelivered;
                return 0;
            }
            default:
                return Fail(ENOTTY);
        }
    }

    // Returns a pointer straight into the buffer's vector, or nullptr for an unknown offset or a
    // length greater than the buffer. Nothing is allocated, so there is nothing for munmap to
    // undo.
    void* Mmap(std::size_t length, off_t offset) {
        std::lock_guard lock(mutex);
        const std::size_t index = static_cast<std::size_t>(offset) / 0x100000;
        if (index >= buffers.size() || length > buffers[index].size())
            return nullptr;
        return buffers[index].data();
    }
};

// Gives each test its own temporary directory with a dev and a sys tree, plus an environment whose
// system calls go to the fake. Only directory listing and sysfs reads touch real files; opening a
// node goes through FakeV4l2.
class V4l2CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = MakeTempDir("v4l2");
        ASSERT_FALSE(root_.empty());
        const fs::path dev = fs::path(root_) / "dev";
        fs::create_directories(dev);
        // These files only supply names for the directory listing. videoX and vbi0 have no node in
        // the fake and must not turn into cameras.
        for (const char* n : {"video0", "video1", "video2", "video10", "videoX", "vbi0"})
            std::ofstream(dev / n).put('\0');
        fake_ = std::make_shared<FakeV4l2>();
        fake_->nodes[(dev / "video0").string()] = {};
        // Can stream but captures metadata, not video, so it must be left out on its capabilities
        // alone.
        fake_->nodes[(dev / "video1").string()] = {true, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING,
                                                   "meta"};
        fake_->nodes[(dev / "video2").string()] = {false, V4L2_CAP_VIDEO_CAPTURE, "locked"};
        // Has no sysfs entry, which makes it the camera that is not on USB. The two-digit number
        // also checks that names longer than video0 are recognised.
        fake_->nodes[(dev / "video10").string()] = {
            true, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, "Platform Camera"};
        WriteSysfs(true);

        env_.devDir = dev.string();
        env_.sysfsRoot = (fs::path(root_) / "sys").string();
        // The lambdas hold the fake by shared pointer, so it lives as long as any copy of the
        // environment, including one still used by a stream that is finishing.
        auto fake = fake_;
        env_.open = [fake](const char* path, int) { return fake->Open(path); };
        env_.close = [fake](int fd) { return fake->Close(fd); };
        env_.ioctl = [fake](int fd, unsigned long r, void* a) { return fake->Ioctl(fd, r, a); };
        env_.mmap = [fake](std::size_t len, int, off_t off) { return fake->Mmap(len, off); };
        env_.munmap = [](void*, std::size_t) { return 0; };
        // Reports a frame as ready after 1 ms, so end of data and unplugging show up only through
        // VIDIOC_DQBUF. The pause keeps a stream's loop from spinning at full speed.
        env_.waitReadable = [](int, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        };
    }
    void TearDown() override {
        // The error_code form does not throw, so a failed cleanup cannot fail the test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Builds the sysfs layout of a USB camera: class/video4linux/video0/device links to the
    // interface directory, and the ids and descriptors lie one level up in the USB device
    // directory. May be called again to replace the descriptors.
    void WriteSysfs(bool withUnit) {
        const fs::path usb = fs::path(root_) / "sys/devices/pci0000:00/usb1/1-1";
        const fs::path iface = usb / "1-1:1.0";
        fs::create_directories(iface);
        std::ofstream(usb / "idVendor") << "3f1c\n";
        std::ofstream(usb / "idProduct") << "c5a1\n";
        std::ofstream(iface / "bInterfaceNumber") << "00\n";
        const auto bytes = CameraDescriptors(withUnit);
        // Binary mode keeps the bytes as they are. The stream is a temporary, so the file is
        // flushed and closed at the end of the statement.
        std::ofstream(usb / "descriptors", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const fs::path cls = fs::path(root_) / "sys/class/video4linux/video0";
        fs::create_directories(cls);
        std::error_code ec;
        // On a second call the link already exists and creating it again would throw. remove
        // deletes the link itself, not the directory it points to.
        fs::remove(cls / "device", ec);
        fs::create_directory_symlink(iface, cls / "device");
    }

    // Enumerates and binds the first camera, which is video0, or gives nullptr if there is none or
    // Bind fails. The device list is gone on return, so the capture object has to stand on its
    // own.
    std::shared_ptr<IVideoCapture> BindFirst() {
        auto devices = EnumerateV4l2Cameras(env_);
        if (devices.empty())
            return nullptr;
        std::shared_ptr<IVideoCapture> cap;
        return devices[0]->Bind(&cap) == S_OK ? cap : nullptr;
    }

    std::string root_;
    std::shared_ptr<FakeV4l2> fake_;
    V4l2Environment env_;
};

TEST_F(V4l2CameraTest, FindsCaptureNodesAndNamesThemFromSysfs) {
    auto devices = EnumerateV4l2Cameras(env_);
    ASSERT_EQ(devices.size(), 2u) << "video1 is metadata, video2 cannot be opened";
    EXPECT_EQ(devices[0]->FriendlyName(), "Velmo USB Camera");
    EXPECT_EQ(devices[0]->DevicePath(), env_.devDir + "/video0");
    EXPECT_EQ(devices[0]->VendorId(), 0x3F1C);
    EXPECT_EQ(devices[0]->ProductId(), 0xC5A1);
    EXPECT_FALSE(devices[0]->IsSimulated());
    EXPECT_TRUE(devices[0]->IsPresent());
    // The vendor, product and interface numbers come from the sysfs files. The part between the
    // second and third # is free in form, but must not be empty.
    const std::regex shape(
        R"(\\\\\?\\usb#vid_3f1c&pid_c5a1&mi_00#[^#]+#\{65e8773d-8f56-11d0-a3b9-00a0c9223196\}\\global)");
    EXPECT_TRUE(std::regex_match(devices[0]->DisplayName(), shape)) << devices[0]->DisplayName();
    // A camera that is not on USB carries no ids in its name.
    EXPECT_EQ(devices[1]->FriendlyName(), "Platform Camera");
    EXPECT_EQ(devices[1]->DisplayName().find("vid_"), std::string::npos);
    // Opening by path applies the same rules as enumeration: a metadata node or a missing one
    // gives nullptr.
    EXPECT_EQ(OpenV4l2Camera(env_, env_.devDir + "/video1"), nullptr);
    EXPECT_EQ(OpenV4l2Camera(env_, env_.devDir + "/missing"), nullptr);
}

// A node the user chose is the only one listed; one of another maker (or
// not on USB) stands in with the family's first ids, one of the family keeps
// its own, and a chosen node that captures nothing gives no camera at all.
TEST_F(V4l2CameraTest, ChosenNodeIsTheOnlyCameraAndStandsInForTheFamily) {
    const struct {
        const char* node;
        std::size_t count;
        const char* friendlyName;
        bool extensionUnit;
    } cases[] = {
        {"video10", 1, "Platform Camera", false},
        {"video0", 1, "Velmo USB Camera", true},
        {"video1", 0, "", false},    // metadata only
        {"missing", 0, "", false},   // no such node
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        V4l2Environment env = env_;
        // Set on a copy, so one case does not carry over into the next.
        env.chosenNode = env_.devDir + "/" + c.node;
        auto devices = EnumerateV4l2Cameras(env);
        ASSERT_EQ(devices.size(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_EQ(devices[0]->FriendlyName(), c.friendlyName);
        EXPECT_EQ(devices[0]->DevicePath(), env.chosenNode);
        EXPECT_EQ(devices[0]->VendorId(), 0x3F1C);
        EXPECT_EQ(devices[0]->ProductId(), 0xC5A1);
        EXPECT_NE(devices[0]->DisplayName().find("vid_3f1c&pid_c5a1"), std::string::npos)
            << devices[0]->DisplayName();
        std::shared_ptr<IVideoCapture> cap;
        ASSERT_EQ(devices[0]->Bind(&cap), S_OK);
        // Standing in covers the ids only: video10 has no descriptors that list the unit, so it
        // offers no extension unit.
        EXPECT_EQ(cap->ExtensionUnit() != nullptr, c.extensionUnit);
    }
}

TEST_F(V4l2CameraTest, OffersYuy2AndRgb24AtTheDriversSizesAndRates) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    const auto caps = cap->GetStreamCaps();
    ASSERT_EQ(caps.size(), 8u);  // 2 sizes x 2 rates x 2 pixel formats
    // Intervals are in units of 100 ns: 10,000,000 / 30 is 333333 and 10,000,000 / 15 is 666666,
    // both rounded down.
    EXPECT_EQ(caps[0].format, (VideoFormat{640, 480, 333333, PixelFormat::Yuy2}));
    EXPECT_EQ(cap->CheckFormat({320, 240, 666666, PixelFormat::Rgb24}), S_OK);
    EXPECT_EQ(cap->CheckFormat({800, 600, 666666, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(cap->CheckFormat({640, 480, 400000, PixelFormat::Yuy2}), S_OK) << "the driver picks";
    EXPECT_EQ(cap->CheckFormat({640, 480, 0, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
}

// One property and the V4L2 control it must map to. procAmp selects the interface, as property
// numbers mean different things on the two; name becomes part of the test's name.
struct ControlCase {
    const char* name;
    bool procAmp;
    LONG property;
    std::uint32_t cid;
};
// Found by GoogleTest through argument lookup, so a failure shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2ControlMapTest : public V4l2CameraTest,
                           public ::testing::WithParamInterface<ControlCase> {};

TEST_P(V4l2ControlMapTest, PropertyReachesItsControl) {
    const ControlCase& c = GetParam();
    // Added before binding, so the control is there when the camera is first queried. The value 7
    // differs from the default 4, so Get cannot pass by returning the default.
    fake_->AddControl(c.cid, 0, 10, 1, 4).value = 7;
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    // The two interfaces share no type here, so the pointer travels as void*. It must be cast back
    // to exactly the type it came from, which the lambda ensures by testing the same procAmp flag.
    auto* ifc =
        c.procAmp ? static_cast<void*>(cap->ProcAmp()) : static_cast<void*>(cap->CameraControl());
    auto range = [&](LONG* mn, LONG* mx, LONG* st, LONG* df, LONG* cf) {
        return c.procAmp
                   ? static_cast<IVideoProcAmp*>(ifc)->GetRange(c.property, mn, mx, st, df, cf)
                   : static_cast<ICameraControl*>(ifc)->GetRange(c.property, mn, mx, st, df, cf);
    };
    LONG mn, mx, st, df, cf;
    ASSERT_EQ(range(&mn, &mx, &st, &df, &cf), S_OK);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 10);
    EXPECT_EQ(df, 4);
    LONG v = 0, f = 0;
    const HRESULT got = c.procAmp ? cap->ProcAmp()->Get(c.property, &v, &f)
                                  : cap->CameraControl()->Get(c.property, &v, &f);
    ASSERT_EQ(got, S_OK);
    EXPECT_EQ(v, 7);
    const HRESULT set = c.procAmp ? cap->ProcAmp()->Set(c.property, 3, kPropertyFlagsManual)
                                  : cap->CameraControl()->Set(c.property, 3, kPropertyFlagsManual);
    ASSERT_EQ(set, S_OK);
    EXPECT_EQ(fake_->controls[c.cid].value, 3);
}

// None of these ids is set up in the FakeV4l2 constructor, so the test's own AddControl is what
// makes each one exist. The last argument turns the name into the test suffix, which must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2ControlMapTest,
    ::testing::Values(ControlCase{"Hue", true, kProcAmpHue, V4L2_CID_HUE},
                      ControlCase{"Saturation", true, kProcAmpSaturation, V4L2_CID_SATURATION},
                      ControlCase{"Sharpness", true, kProcAmpSharpness, V4L2_CID_SHARPNESS},
                      ControlCase{"Gamma", true, kProcAmpGamma, V4L2_CID_GAMMA},
                      ControlCase{"Backlight", true, kProcAmpBacklightCompensation,
                                  V4L2_CID_BACKLIGHT_COMPENSATION},
                      ControlCase{"Pan", false, kCamCtlPan, V4L2_CID_PAN_ABSOLUTE},
                      ControlCase{"Tilt", false, kCamCtlTilt, V4L2_CID_TILT_ABSOLUTE},
                      ControlCase{"Zoom", false, kCamCtlZoom, V4L2_CID_ZOOM_ABSOLUTE},
                      ControlCase{"Iris", false, kCamCtlIris, V4L2_CID_IRIS_ABSOLUTE},
                      ControlCase{"NightMode", false, kCamCtlAutoExposurePriority,
                                  V4L2_CID_EXPOSURE_AUTO_PRIORITY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(V4l2CameraTest, RangesRefusalsAndAutomaticForms) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    IVideoProcAmp* amp = cap->ProcAmp();
    LONG mn, mx, st, df, cf;
    ASSERT_EQ(amp->GetRange(kProcAmpBrightness, &mn, &mx, &st, &df, &cf), S_OK);
    // Brightness has no automatic partner, so manual is the only form offered.
    EXPECT_EQ(cf, kPropertyFlagsManual);
    fake_->setCalls.clear();
    // One above the maximum of 64. The next call uses a valid value but asks for the automatic
    // form that brightness lacks.
    EXPECT_EQ(amp->Set(kProcAmpBrightness, 65, kPropertyFlagsManual), E_INVALIDARG);
    EXPECT_EQ(amp->Set(kProcAmpBrightness, 0, kPropertyFlagsAuto), E_INVALIDARG);
    EXPECT_TRUE(fake_->setCalls.empty()) << "refused values never reach the driver";

    // White balance: automatic by its own control, manual turns that off first.
    ASSERT_EQ(amp->GetRange(kProcAmpWhiteBalance, &mn, &mx, &st, &df, &cf), S_OK);
    EXPECT_EQ(cf, kPropertyFlagsAuto | kPropertyFlagsManual);
    LONG v = 0, f = 0;
    ASSERT_EQ(amp->Get(kProcAmpWhiteBalance, &v, &f), S_OK);
    EXPECT_EQ(f, kPropertyFlagsAuto);
    ASSERT_EQ(amp->Set(kProcAmpWhiteBalance, 3000, kPropertyFlagsManual), S_OK);
    // Exactly two writes, the automatic switch and then the temperature; the order matters because
    // a temperature set under automatic control would not hold.
    ASSERT_EQ(fake_->setCalls.size(), 2u);
    EXPECT_EQ(fake_->setCalls[0], std::make_pair(std::uint32_t{V4L2_CID_AUTO_WHITE_BALANCE}, 0));
    EXPECT_EQ(fake_->setCalls[1],
              std::make_pair(std::uint32_t{V4L2_CID_WHITE_BALANCE_TEMPERATURE}, 3000));
    ASSERT_EQ(amp->Get(kProcAmpWhiteBalance, &v, &f), S_OK);
    EXPECT_EQ(f, kPropertyFlagsManual);

    // Power-line frequency: the driver's extra "auto" entry is not offered.
    ASSERT_EQ(amp->GetRange(kProcAmpPowerlineFrequency, &mn, &mx, &st, &df, &cf), S_OK);
    EXPECT_EQ(mx, 2);
    EXPECT_EQ(amp->Set(kProcAmpPowerlineFrequency, 3, kPropertyFlagsManual), E_INVALIDARG);
    ASSERT_EQ(amp->Set(kProcAmpPowerlineFrequency, 1, kPropertyFlagsManual), S_OK);

    // Exposure's automatic form is a menu.
    ICameraControl* cc = cap->CameraControl();
    // Manual exposure must switch the menu to V4L2_EXPOSURE_MANUAL. The automatic form goes to
    // aperture priority, not to a plain 1 as for white balance and focus.
    ASSERT_EQ(cc->Set(kCamCtlExposure, 100, kPropertyFlagsManual), S_OK);
    EXPECT_EQ(fake_->controls[V4L2_CID_EXPOSURE_AUTO].value, V4L2_EXPOSURE_MANUAL);
    ASSERT_EQ(cc->Set(kCamCtlExposure, 100, kPropertyFlagsAuto), S_OK);
    EXPECT_EQ(fake_->controls[V4L2_CID_EXPOSURE_AUTO].value, V4L2_EXPOSURE_APERTURE_PRIORITY);
    ASSERT_EQ(cc->Set(kCamCtlFocus, 0, kPropertyFlagsAuto), S_OK);
    EXPECT_EQ(fake_->controls[V4L2_CID_FOCUS_AUTO].value, 1);

    // Missing and disabled controls.
    EXPECT_EQ(amp->Get(kProcAmpHue, &v, &f), kPropertyNotFound);
    // Gain does exist in the fake but is flagged as disabled, and must look the same to the caller
    // as hue, which was never added.
    EXPECT_EQ(amp->Get(kProcAmpGain, &v, &f), kPropertyNotFound);
    EXPECT_EQ(amp->Get(kProcAmpColorEnable, &v, &f), kPropertyNotFound);
    EXPECT_EQ(cc->Get(kCamCtlRoll, &v, &f), kPropertyNotFound);
}

TEST_F(V4l2CameraTest, ExtensionUnitGoesThroughTheControlQuery) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    IExtensionUnitControl* xu = cap->ExtensionUnit();
    ASSERT_NE(xu, nullptr);
    BridgeChannel ch(xu);
    // The write makes one driver call and the read below makes two, ending with a UVC_GET_CUR,
    // which adds up to the three calls checked.
    ASSERT_TRUE(ch.WriteAsic(0x1234, 0x5A));
    BYTE value = 0;
    ASSERT_TRUE(ch.ReadAsic(0x112A, &value));
    // The third of the four answer bytes 2A 11 06 FF, the same position in which a write carries
    // its value.
    EXPECT_EQ(value, 0x06);
    ASSERT_EQ(fake_->xuCalls.size(), 3u);
    const XuCall& w = fake_->xuCalls[0];
    EXPECT_EQ(w.unit, 4);
    EXPECT_EQ(w.selector, 1);
    EXPECT_EQ(w.query, UVC_SET_CUR);
    EXPECT_EQ(w.size, 4);
    // The address goes low byte first, so 0x1234 becomes 34 12, followed by the value 5A and a
    // zero.
    const BYTE written[4] = {0x34, 0x12, 0x5A, 0x00};
    EXPECT_EQ(std::memcmp(w.data, written, 4), 0);
    EXPECT_EQ(fake_->xuCalls[2].query, UVC_GET_CUR);

    // A failing driver call leaves the caller's data alone.
    fake_->xuErrno = EIO;
    // A recognisable filling, so any write to the buffer during the failed call would show.
    BYTE data[4] = {9, 9, 9, 9};
    EXPECT_EQ(ch.Send(false, data), E_FAIL);
    EXPECT_EQ(data[0], 9);
    // Cleared so that the refusals below cannot come from the simulated failure.
    fake_->xuErrno = 0;
    // Requests for other properties never reach the driver.
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = 2;
    node.Flags = 0x10000001;
    node.NodeId = 1;
    // Compared with the count afterwards to show that neither request, with 4 or with 2 bytes of
    // data, got as far as the driver.
    const std::size_t before = fake_->xuCalls.size();
    EXPECT_EQ(xu->KsProperty(&node, sizeof node, data, 4, nullptr), kPropertyNotFound);
    EXPECT_EQ(xu->KsProperty(&node, sizeof node, data, 2, nullptr), kPropertyNotFound);
    EXPECT_EQ(fake_->xuCalls.size(), before);
}

TEST_F(V4l2CameraTest, CameraWithoutTheUnitHasNoChannel) {
    // Has to run before BindFirst, so that enumeration and binding see only the descriptors
    // without the unit.
    WriteSysfs(false);
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->ExtensionUnit(), nullptr);
}

TEST_F(V4l2CameraTest, StreamsConvertedFramesAndReportsUnplug) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    fake_->unplugAfter = 5;
    std::mutex m;
    std::vector<std::vector<BYTE>> frames;
    std::vector<VideoSample> samples;
    // Atomic because the callback sets it on the stream's thread while the test thread polls it.
    std::atomic<HRESULT> error{S_OK};
    VideoStreamCallbacks cb;
    cb.onSample = [&](const VideoSample& s) {
        std::lock_guard lock(m);
        samples.push_back(s);
        // The pixels are copied inside the callback. The stored samples are used later only for
        // their sequence and start, not for their data pointer.
        frames.emplace_back(s.data, s.data + s.size);
    };
    cb.onError = [&](HRESULT hr) { error = hr; };
    const VideoFormat f{320, 240, 666666, PixelFormat::Rgb24};
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream(f, cb, &stream), S_OK);
    // The error follows the last frame, so once it is seen all five frames have been collected.
    ASSERT_TRUE(WaitFor([&] { return error.load() != S_OK; }));
    EXPECT_EQ(error.load(), kDeviceNotConnected);
    EXPECT_EQ(fake_->timeperframeNum, 1u);
    // 666666 units of 100 ns must reach the driver as the exact fraction 1/15.
    EXPECT_EQ(fake_->timeperframeDen, 15u);
    std::lock_guard lock(m);
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size(), f.SampleSize());
        EXPECT_EQ(samples[i].sequence, i);
        // The bright top row of the picture is the last row in memory.
        EXPECT_EQ(frames[i][0], 50);
        // RGB24 is stored bottom row first here, so byte 0 is dark and the bright row starts 239
        // strides in.
        EXPECT_EQ(frames[i][(f.height - 1) * f.Stride()], 200);
    }
    // Three frames at 33333 microseconds are 99999 microseconds, or 999990 in units of 100 ns.
    EXPECT_EQ(samples[3].start - samples[0].start, 999990);
    // Destroying the stream must stop streaming and release the buffers before it returns, as the
    // checks below do not wait.
    stream.reset();
    EXPECT_FALSE(fake_->streaming);
    EXPECT_TRUE(fake_->buffers.empty()) << "buffers are released with the stream";
}

TEST_F(V4l2CameraTest, StreamReportsTheRateTheDriverTook) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream({640, 480, 400000, PixelFormat::Yuy2}, {}, &stream), S_OK);
    // The 400000 asked for is 0.04 s, nearer to 1/30 than to 1/15, so the fake answers 1/30 and
    // the stream must report 333333.
    EXPECT_EQ(stream->Format(), (VideoFormat{640, 480, 333333, PixelFormat::Yuy2}));
}

TEST_F(V4l2CameraTest, StreamDestroyedFromItsOwnCallback) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    std::unique_ptr<IVideoStream> stream;
    std::atomic<int> calls{0};
    std::atomic<bool> destroyed{false};
    // The stream delivers from inside OpenStream on; the callback may only
    // reach the pointer once OpenStream has stored it.
    std::atomic<bool> opened{false};
    VideoStreamCallbacks cb;
    cb.onSample = [&](const VideoSample&) {
        while (!opened)
            std::this_thread::yield();
        if (++calls == 3) {
            // Runs on the thread that delivers the samples, so the stream cannot wait here for
            // that thread to end.
            stream.reset();
            destroyed = true;
        }
    };
    const HRESULT opening = cap->OpenStream({640, 480, 333333, PixelFormat::Yuy2}, cb, &stream);
    // Set before the result is checked, so a callback already waiting is released even if opening
    // failed.
    opened = true;
    ASSERT_EQ(opening, S_OK);
    ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
    // Cleanup may finish after the callback returns, so it is polled. The lock is needed because
    // the stream's thread may still be making driver calls.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(fake_->mutex);
        return fake_->buffers.empty() && !fake_->streaming;
    }));
    // No further sample may arrive once the stream has been destroyed in the third call.
    EXPECT_EQ(calls, 3);
}

TEST_F(V4l2CameraTest, OpenStreamFailures) {
    auto cap = BindFirst();
    ASSERT_NE(cap, nullptr);
    std::unique_ptr<IVideoStream> stream;
    EXPECT_EQ(cap->OpenStream({800, 600, 333333, PixelFormat::Yuy2}, {}, &stream),
              VFW_E_TYPE_NOT_ACCEPTED);
    // EBUSY from setting the format means another user holds the camera, and has to surface as
    // VFW_E_DEVICE_IN_USE.
    fake_->sFmtErrno = EBUSY;
    EXPECT_EQ(cap->OpenStream({640, 480, 333333, PixelFormat::Yuy2}, {}, &stream),
              VFW_E_DEVICE_IN_USE);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(cap->OpenStream({640, 480, 333333, PixelFormat::Yuy2}, {}, nullptr), E_POINTER);
    std::lock_guard lock(fake_->mutex);
    // Shows that the failed attempts above closed whatever they had opened.
    EXPECT_EQ(fake_->fds.size(), 1u) << "only the binding's descriptor stays open";
}

}  // namespace
}  // namespace velmo::devices::test
