// The capture-format dialog over the dialog service's list choice.
#include "capture/CaptureFormatDialog.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace velmo::capture {

using namespace velmo::dshow;

// Lists a camera's stream formats as one line of text each, lets the user pick one through the
// dialog service and sets it on the camera. Texts and media types are stored in step, so the
// chosen number indexes both. The caller's record is then filled from what the camera reports. A
// frame duration of 333333 reads as "30.0 fps", 0 or less as "0.0 fps".
std::string CaptureFormatText(const VIDEOINFOHEADER& format) {
    const double fps =
        format.AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(format.AvgTimePerFrame) : 0.0;
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d, %.1f fps, %d bits",
                  static_cast<int>(format.bmiHeader.biWidth),
                  static_cast<int>(format.bmiHeader.biHeight), fps,
                  static_cast<int>(format.bmiHeader.biBitCount));
    return text;
}

bool ShowCaptureFormatDialog(IAMStreamConfig* config, os::DialogService& dialogs, bool* open,
                             VIDEOINFOHEADER* format) {
    if (!config)
        return false;
    ComPtr<ISpecifyPropertyPages> pages;
    // Only a gate: without property pages nothing is shown, and open and format stay untouched.
    if (FAILED(config->QueryInterface(ISpecifyPropertyPages::kIid, pages.GetVoidAddressOf())) ||
        !pages)
        return false;

    AM_MEDIA_TYPE current;
    const bool haveCurrent = SUCCEEDED(config->GetFormat(&current)) && current.VideoInfo();
    os::ChoiceDialogRequest request;
    request.x = 30;
    request.y = 30;
    std::vector<AM_MEDIA_TYPE> types;
    int count = 0, size = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &size)))
        count = 0;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE mt;
        VIDEO_STREAM_CONFIG_CAPS caps;
        // S_FALSE, the answer for an index past the end, passes SUCCEEDED, hence the exact test.
        if (config->GetStreamCaps(i, &mt, &caps) != S_OK || !mt.VideoInfo())
            continue;
        // Compared before the push, so types.size() is this entry's coming index; among duplicates
        // the last wins.
        if (haveCurrent && mt.subtype == current.subtype &&
            std::memcmp(&mt.VideoInfo()->bmiHeader, &current.VideoInfo()->bmiHeader,
                        sizeof(BITMAPINFOHEADER)) == 0 &&
            mt.VideoInfo()->AvgTimePerFrame == current.VideoInfo()->AvgTimePerFrame)
            request.current = static_cast<int>(types.size());
        request.items.push_back(CaptureFormatText(*mt.VideoInfo()));
        types.push_back(std::move(mt));
    }

    if (open)
        *open = true;
    const std::optional<int> chosen = dialogs.ChooseItem(request);
    if (chosen && *chosen >= 0 && *chosen < static_cast<int>(types.size()))
        // A refused format leaves the camera's own; the read below reports it.
        (void)config->SetFormat(&types[static_cast<std::size_t>(*chosen)]);
    if (open)
        *open = false;

    AM_MEDIA_TYPE after;
    // Runs after a cancel too; if the read fails, format keeps its values.
    if (format && SUCCEEDED(config->GetFormat(&after)) && after.VideoInfo())
        std::memcpy(static_cast<void*>(format), after.VideoInfo(), sizeof *format);
    // True means the dialog was shown, not that a format was chosen or accepted.
    return true;
}

}  // namespace velmo::capture
