// Profile XML parsing with QXmlStreamReader and the profile objects.
#include "WmProfile.h"

#include <QString>
#include <QXmlStreamReader>

#include <cstring>
#include <optional>

namespace velmo::dshow {

namespace {

// Turns profile XML into plain stream data and serves it through small reference-counted objects.
// ParseWmProfile reads the elements once in document order, applying each format element to the
// latest streamconfig, and a second pass then checks every stream and builds the video format
// blocks. ProfileManager runs the parser and moves the result into a Profile, whose GetStream
// hands out a StreamConfig with its own copy of one stream. Element and attribute names are
// compared without regard to case.
std::optional<unsigned long long> Number(const QXmlStreamAttributes& attrs, const char* name) {
    for (const QXmlStreamAttribute& a : attrs) {
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
            continue;
        QString v = a.value().toString().trimmed();
        // An empty value counts as a missing one, so callers apply the same default or error to
        // both.
        if (v.isEmpty())
            return std::nullopt;
        bool ok = false;
        // The whole value must be an unsigned decimal: "-1", "0x10" and "12 ms" all give nothing.
        unsigned long long n = v.toULongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return n;
    }
    return std::nullopt;
}

// Gives an empty string for a missing attribute, so callers cannot tell it from an empty one.
// Unlike Number, it does not trim.
QString Text(const QXmlStreamAttributes& attrs, const char* name) {
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return {};
}

// Compares the local name, so a namespace prefix is ignored.
[[nodiscard]] bool Is(const QXmlStreamReader& r, const char* name) {
    return r.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// All parse failures share one result code; only the text tells them apart, and callers may pass
// null for it.
[[nodiscard]] HRESULT Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return NS_E_INVALID_DATA;
}

}  // namespace

// Writes to out only on success, so after a failure the caller's data is unchanged. The first
// problem found ends the parse.
HRESULT ParseWmProfile(const std::wstring& xml, WmProfileData* out, std::string* error) {
    if (!out)
        return E_POINTER;
    QString text = QString::fromWCharArray(xml.c_str(), static_cast<qsizetype>(xml.size()));
    // Text read from a file may start with a byte order mark, which is removed before parsing.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QXmlStreamReader r(text);
    WmProfileData data;
    bool sawProfile = false;
    WmStreamData* stream = nullptr;
    // A syntax error also ends this loop, which is why hasError is asked right after it.
    while (!r.atEnd()) {
        QXmlStreamReader::TokenType t = r.readNext();
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attrs = r.attributes();
        // The first element must be the profile itself; its attributes are read and the loop moves
        // on to the children.
        if (!sawProfile) {
            if (!Is(r, "profile"))
                return Fail(error, "root element is not <profile>");
            sawProfile = true;
            data.name = Text(attrs, "name").toStdWString();
            data.description = Text(attrs, "description").toStdWString();
            continue;
        }
        if (Is(r, "streamconfig")) {
            WmStreamData s;
            QString major = Text(attrs, "majortype");
            if (!GuidFromString(major.toStdString(), &s.majorType))
                return Fail(error, "stream without a valid majortype");
            auto bitrate = Number(attrs, "bitrate");
            // The limit is the largest signed 32-bit value. A missing, negative or unreadable
            // bitrate fails here as well.
            if (!bitrate || *bitrate == 0 || *bitrate > 0x7FFFFFFF)
                return Fail(error, "stream without a valid bitrate");
            s.bitrate = static_cast<DWORD>(*bitrate);
            // Stream number and buffer window are optional and fall back to 0.
            s.number = static_cast<WORD>(Number(attrs, "streamnumber").value_or(0));
            s.bufferWindow = static_cast<DWORD>(Number(attrs, "bufferwindow").value_or(0));
            s.name = Text(attrs, "streamname").toStdWString();
            s.mediaType.majortype = s.majorType;
            data.streams.push_back(std::move(s));
            // Taken anew after every push_back, since growing the vector may move the streams and
            // leave an older pointer dangling. Until the first streamconfig it is null, and format
            // elements are skipped.
            stream = &data.streams.back();
        } else if (Is(r, "wmmediatype") && stream) {
            GUID sub;
            // A missing or unreadable subtype is no error; the stream keeps the one it had.
            if (GuidFromString(Text(attrs, "subtype").toStdString(), &sub))
                stream->mediaType.subtype = sub;
            stream->mediaType.bFixedSizeSamples =
                static_cast<BOOL>(Number(attrs, "bfixedsizesamples").value_or(0));
            stream->mediaType.bTemporalCompression =
                static_cast<BOOL>(Number(attrs, "btemporalcompression").value_or(0));
            stream->mediaType.lSampleSize =
                static_cast<ULONG>(Number(attrs, "lsamplesize").value_or(0));
        } else if (Is(r, "videoinfoheader") && stream) {
            auto avg = Number(attrs, "avgtimeperframe");
            // Counted in units of 100 ns: 333333 is about 30 frames a second, and the upper limit
            // of 100000000 is one frame in 10 seconds.
            if (!avg || *avg == 0 || *avg > 100000000ULL)
                return Fail(error, "video stream without a valid avgtimeperframe");
            stream->frameInterval = static_cast<REFERENCE_TIME>(*avg);
        } else if (Is(r, "bitmapinfoheader") && stream) {
            auto w = Number(attrs, "biwidth");
            auto h = Number(attrs, "biheight");
            // Number rejects a minus sign, so a negative height, the usual mark of a top-down
            // bitmap, is refused too.
            if (!w || !h || *w == 0 || *h == 0 || *w > 8192 || *h > 8192)
                return Fail(error, "video stream without a valid frame size");
            stream->width = static_cast<int>(*w);
            stream->height = static_cast<int>(*h);
        } else if (Is(r, "waveformatex") && stream) {
            auto rate = Number(attrs, "nsamplespersec");
            auto ch = Number(attrs, "nchannels");
            auto bits = Number(attrs, "wbitspersample");
            // Rate and channels are required, while a missing sample size becomes 16 bits.
            if (!rate || !ch || *rate < 1000 || *rate > 192000 || *ch == 0 || *ch > 8)
                return Fail(error, "audio stream without a valid format");
            stream->sampleRate = static_cast<int>(*rate);
            stream->channels = static_cast<int>(*ch);
            stream->bitsPerSample = static_cast<int>(bits.value_or(16));
            // The audio format block is complete within this one element, so it is built here; the
            // video block has to wait for the second pass.
            WAVEFORMATEX wf;
            wf.wFormatTag = static_cast<WORD>(Number(attrs, "wformattag").value_or(0x161));
            wf.nChannels = static_cast<WORD>(stream->channels);
            wf.nSamplesPerSec = static_cast<DWORD>(stream->sampleRate);
            wf.nAvgBytesPerSec = static_cast<DWORD>(Number(attrs, "navgbytespersec").value_or(0));
            wf.nBlockAlign = static_cast<WORD>(Number(attrs, "nblockalign").value_or(0));
            wf.wBitsPerSample = static_cast<WORD>(stream->bitsPerSample);
            stream->mediaType.formattype = FORMAT_WaveFormatEx;
            stream->mediaType.format.resize(sizeof wf);
            std::memcpy(stream->mediaType.format.data(), &wf, sizeof wf);
        }
    }
    // Asked first, so that a document cut off halfway is reported as broken XML and not as a
    // profile lacking some part.
    if (r.hasError())
        return Fail(error, "not well-formed XML: " + r.errorString().toStdString());
    if (!sawProfile)
        return Fail(error, "no <profile> element");
    if (data.streams.empty())
        return Fail(error, "profile without streams");
    // Runs after the whole document is read, because a stream's header elements follow its
    // streamconfig and may come in either order.
    for (WmStreamData& s : data.streams) {
        if (s.majorType == MEDIATYPE_Video) {
            // Width and height are set together and never to 0, so a width of 0 means that no
            // bitmapinfoheader was seen.
            if (s.width == 0 || s.frameInterval == 0)
                return Fail(error, "video stream without a video info header");
            VIDEOINFOHEADER vih;
            vih.rcSource = RECT{0, 0, s.width, s.height};
            vih.rcTarget = vih.rcSource;
            vih.dwBitRate = s.bitrate;
            vih.AvgTimePerFrame = s.frameInterval;
            vih.bmiHeader.biWidth = s.width;
            vih.bmiHeader.biHeight = s.height;
            vih.bmiHeader.biBitCount = 24;
            // For subtypes derived from a FourCC, the first GUID field is that code: WMV3 gives
            // 0x33564D57.
            vih.bmiHeader.biCompression = s.mediaType.subtype.Data1;
            s.mediaType.formattype = FORMAT_VideoInfo;
            s.mediaType.format.resize(sizeof vih);
            std::memcpy(s.mediaType.format.data(), &vih, sizeof vih);
        } else if (s.majorType == MEDIATYPE_Audio) {
            // A parsed rate is at least 1000, so 0 means no waveformatex. Streams of other major
            // types pass without a check.
            if (s.sampleRate == 0)
                return Fail(error, "audio stream without a wave format");
        }
    }
    *out = std::move(data);
    return S_OK;
}

namespace {

// Holds its own copy of the stream, so it stays usable after the profile is released.
class StreamConfig final : public IWMStreamConfig {
  public:
    explicit StreamConfig(WmStreamData s) : s_(std::move(s)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IWMStreamConfig>(this, iid, out);
    }
    [[nodiscard]] HRESULT GetStreamType(GUID* t) override {
        if (!t)
            return E_POINTER;
        *t = s_.majorType;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetStreamNumber(WORD* n) override {
        if (!n)
            return E_POINTER;
        *n = s_.number;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetBitrate(DWORD* b) override {
        if (!b)
            return E_POINTER;
        *b = s_.bitrate;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetBufferWindow(DWORD* ms) override {
        if (!ms)
            return E_POINTER;
        *ms = s_.bufferWindow;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetMediaType(AM_MEDIA_TYPE* mt) override {
        if (!mt)
            return E_POINTER;
        *mt = s_.mediaType;
        return S_OK;
    }

  private:
    RefCount refs_;
    WmStreamData s_;
};

// Its data is not changed after construction.
class Profile final : public IWMProfile {
  public:
    explicit Profile(WmProfileData d) : d_(std::move(d)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IWMProfile>(this, iid, out);
    }
    [[nodiscard]] HRESULT GetName(std::wstring* n) override {
        if (!n)
            return E_POINTER;
        *n = d_.name;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetStreamCount(DWORD* c) override {
        if (!c)
            return E_POINTER;
        *c = static_cast<DWORD>(d_.streams.size());
        return S_OK;
    }
    // The index is the position in the document, not the stream number: a stream numbered 1 may
    // well be at index 0. An index past the end leaves null in out.
    [[nodiscard]] HRESULT GetStream(DWORD i, IWMStreamConfig** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (i >= d_.streams.size())
            return E_INVALIDARG;
        *out = new StreamConfig(d_.streams[i]);
        return S_OK;
    }
    // The reference is valid only as long as the profile lives.
    const WmProfileData& Data() const { return d_; }

  private:
    RefCount refs_;
    WmProfileData d_;
};

class ProfileManager final : public IWMProfileManager {
  public:
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IWMProfileManager>(this, iid, out);
    }
    [[nodiscard]] HRESULT LoadProfileByData(const wchar_t* xml, IWMProfile** out) override {
        if (!xml || !out)
            return E_POINTER;
        *out = nullptr;
        WmProfileData d;
        // No error text is requested, so the caller learns only the result code, and out stays
        // null.
        HRESULT hr = ParseWmProfile(xml, &d, nullptr);
        if (FAILED(hr))
            return hr;
        *out = new Profile(std::move(d));
        return S_OK;
    }

  private:
    RefCount refs_;
};

}  // namespace

// Gives direct access to the parsed data, but only for profiles made here; another implementation
// or a null pointer gives null. The caller must hold the profile while using the result.
const WmProfileData* ProfileData(IWMProfile* profile) {
    auto* p = dynamic_cast<Profile*>(profile);
    return p ? &p->Data() : nullptr;
}

// A manager keeps nothing but its reference count, so each call simply makes a new one.
HRESULT WMCreateProfileManager(IWMProfileManager** out) {
    if (!out)
        return E_POINTER;
    *out = new ProfileManager();
    return S_OK;
}

}  // namespace velmo::dshow
