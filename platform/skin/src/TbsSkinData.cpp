// Reading the skin file: an ini text of sections (one per skin data name)
// whose picture keys name image files beside the skin file.
#include "skin/TbsSkinData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace velmo::skin {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string ImageKey(std::string_view part, std::string_view state) {
    std::string key = part.empty() ? std::string("image") : Lower(part) + ".image";
    if (!state.empty())
        key += "." + Lower(state);
    return key;
}

[[nodiscard]] bool IsImageKey(const std::string& lowerKey) {
    return lowerKey == "image" || lowerKey.starts_with("image.") || lowerKey.ends_with(".image") ||
           lowerKey.find(".image.") != std::string::npos;
}

// Splits "a,b,c" into integers; false when any field is not a number.
[[nodiscard]] bool ParseInts(const std::string& text, std::vector<int>* out) {
    out->clear();
    std::stringstream ss(text);
    std::string field;
    while (std::getline(ss, field, ',')) {
        field = Trim(field);
        if (field.empty())
            return false;
        char* end = nullptr;
        long v = std::strtol(field.c_str(), &end, 10);
        if (*end != '\0' || v < -100000 || v > 100000)
            return false;
        out->push_back(static_cast<int>(v));
    }
    return !out->empty();
}

}  // namespace

// ---------------------------------------------------------------- element

const QImage* TbsSkinElement::ExactImage(std::string_view part, std::string_view state) const {
    auto it = images_.find(ImageKey(part, state));
    return it == images_.end() ? nullptr : &it->second;
}

const QImage* TbsSkinElement::Image(std::string_view part, std::string_view state) const {
    if (const QImage* img = ExactImage(part, state))
        return img;
    std::string lower = Lower(state);
    if (lower.starts_with("checked") && lower != "checked") {
        if (const QImage* img = ExactImage(part, kStateChecked))
            return img;
    }
    return ExactImage(part, kStateNormal);
}

QMargins TbsSkinElement::Margins(std::string_view part) const {
    std::string key = part.empty() ? std::string("margins") : Lower(part) + ".margins";
    auto it = values_.find(key);
    std::vector<int> v;
    if (it == values_.end() || !ParseInts(it->second, &v))
        return {};
    if (v.size() == 1)
        return QMargins(v[0], v[0], v[0], v[0]);
    if (v.size() == 4)
        return QMargins(std::max(0, v[0]), std::max(0, v[1]), std::max(0, v[2]), std::max(0, v[3]));
    return {};
}

QColor TbsSkinElement::Color(std::string_view key, std::string_view state,
                             const QColor& fallback) const {
    std::string base = Lower(key);
    if (!state.empty()) {
        auto it = values_.find(base + "." + Lower(state));
        if (it != values_.end()) {
            QColor c = QColor::fromString(QString::fromStdString(it->second));
            if (c.isValid())
                return c;
        }
    }
    auto it = values_.find(base);
    if (it != values_.end()) {
        QColor c = QColor::fromString(QString::fromStdString(it->second));
        if (c.isValid())
            return c;
    }
    return fallback;
}

QFont TbsSkinElement::Font(const QFont& fallback) const {
    QFont f = fallback;
    std::string family = Value("FontName");
    if (!family.empty())
        f.setFamily(QString::fromStdString(family));
    int height = IntValue("FontHeight", 0);
    if (height > 0 && height < 200)
        f.setPixelSize(height);
    if (Has("FontBold"))
        f.setBold(IntValue("FontBold", 0) != 0);
    return f;
}

QSize TbsSkinElement::SizeValue(std::string_view key) const {
    std::vector<int> v;
    auto it = values_.find(Lower(key));
    if (it == values_.end() || !ParseInts(it->second, &v) || v.size() != 2 || v[0] <= 0 ||
        v[1] <= 0)
        return {};
    return QSize(v[0], v[1]);
}

int TbsSkinElement::IntValue(std::string_view key, int fallback) const {
    std::vector<int> v;
    auto it = values_.find(Lower(key));
    if (it == values_.end() || !ParseInts(it->second, &v) || v.size() != 1)
        return fallback;
    return v[0];
}

std::string TbsSkinElement::Value(std::string_view key) const {
    auto it = values_.find(Lower(key));
    return it == values_.end() ? std::string() : it->second;
}

bool TbsSkinElement::Has(std::string_view key) const {
    return values_.count(Lower(key)) != 0;
}

// ---------------------------------------------------------------- skin data

TbsSkinData::TbsSkinData(QObject* parent) : QObject(parent) {}
TbsSkinData::~TbsSkinData() = default;

std::string TbsSkinData::ProgramFolder() {
    if (QCoreApplication::instance()) {
        QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty())
            return dir.toStdString();
    }
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    QString target = self.symLinkTarget();
    return target.isEmpty() ? std::string() : QFileInfo(target).absolutePath().toStdString();
}

bool TbsSkinData::LoadFromProgramFolder(const std::string& programFolder) {
    std::string folder = programFolder.empty() ? ProgramFolder() : programFolder;
    return LoadFromFile(folder + "/lumen/skin.ini");
}

bool TbsSkinData::LoadFromFile(const std::string& givenPath) {
    // "lumen\skin.ini" as the windows name it: relative to the program.
    QString path = QString::fromStdString(givenPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = QString::fromStdString(ProgramFolder()) + QLatin1Char('/') + path;
    const std::string iniPath = path.toStdString();
    QFile file(path);
    QString why;
    QByteArray bytes;
    if (!QFileInfo(file).isFile()) {
        why = QStringLiteral("no such file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            why = file.errorString();
    }
    if (!why.isEmpty()) {
        Clear();
        fileName_ = iniPath;
        std::fprintf(stderr,
                     "skin: cannot read skin file \"%s\" (%s); controls use the plain look\n",
                     iniPath.c_str(), why.toStdString().c_str());
        return false;
    }
    std::string textBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::string base = QFileInfo(QString::fromStdString(iniPath)).absolutePath().toStdString();
    bool ok = LoadFromText(textBytes, base);
    fileName_ = iniPath;
    if (!ok) {
        std::fprintf(stderr,
                     "skin: skin file \"%s\" names no skin element; controls use the plain look\n",
                     iniPath.c_str());
    }
    return ok;
}

bool TbsSkinData::LoadFromText(const std::string& text, const std::string& baseFolder) {
    elements_.clear();
    order_.clear();
    info_.clear();
    reportedUnknown_.clear();
    fileName_.clear();

    std::istringstream in(text);
    std::string line;
    TbsSkinElement* current = nullptr;
    bool inInfo = false;
    std::set<std::string> reportedImages;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            std::size_t close = t.find(']');
            std::string name =
                Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = nullptr;
            inInfo = Lower(name) == "skin";
            if (name.empty() || inInfo)
                continue;
            std::string key = Lower(name);
            auto it = elements_.find(key);
            if (it == elements_.end()) {
                it = elements_.emplace(key, TbsSkinElement(name)).first;
                order_.push_back(name);
            }
            current = &it->second;
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Lower(Trim(t.substr(0, eq)));
        std::string value = Trim(t.substr(eq + 1));
        if (key.empty())
            continue;
        if (inInfo) {
            info_[key] = value;
            continue;
        }
        if (!current)
            continue;
        current->values_[key] = value;
        if (IsImageKey(key) && !value.empty()) {
            // Skin files written on Windows separate folders with backslashes.
            QString path =
                QString::fromStdString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (QFileInfo(path).isRelative())
                path = QString::fromStdString(baseFolder) + QLatin1Char('/') + path;
            QImageReader reader(path);
            QImage img = reader.read();
            if (img.isNull()) {
                if (reportedImages.insert(path.toStdString()).second) {
                    std::fprintf(stderr,
                                 "skin: cannot read picture \"%s\" of \"%s\" (%s); that look "
                                 "falls back to the plain one\n",
                                 path.toStdString().c_str(), current->name_.c_str(),
                                 reader.errorString().toStdString().c_str());
                }
                continue;
            }
            current->images_[key] = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    emit Changed();
    return !elements_.empty();
}

void TbsSkinData::Clear() {
    elements_.clear();
    order_.clear();
    info_.clear();
    reportedUnknown_.clear();
    fileName_.clear();
    emit Changed();
}

const TbsSkinElement* TbsSkinData::Find(std::string_view name) const {
    auto it = elements_.find(Lower(name));
    if (it != elements_.end())
        return &it->second;
    // A skin that failed to load was already reported once; no noise per name.
    if (!elements_.empty() && !name.empty() && reportedUnknown_.insert(Lower(name)).second) {
        std::fprintf(stderr, "skin: unknown skin data name \"%.*s\"; using the plain look\n",
                     static_cast<int>(name.size()), name.data());
    }
    return nullptr;
}

void TbsSkinData::SetSkinEffects(bool on) {
    if (skinEffects_ == on)
        return;
    skinEffects_ = on;
    emit Changed();
}

std::string TbsSkinData::SkinInfo(std::string_view key) const {
    auto it = info_.find(Lower(key));
    return it == info_.end() ? std::string() : it->second;
}

}  // namespace velmo::skin
