// Skin data: the "lumen/skin.ini" description of every skin data name (its
// pictures per part and state, colours, font and stretch margins), loaded once
// and shared by all skinned controls of the program.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QSize>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::skin {

// State names used as picture and colour suffixes in the skin file.
inline constexpr std::string_view kStateNormal = "";
inline constexpr std::string_view kStateHot = "Hot";
inline constexpr std::string_view kStateDown = "Down";
inline constexpr std::string_view kStateDisabled = "Disabled";
inline constexpr std::string_view kStateFocused = "Focused";
inline constexpr std::string_view kStateChecked = "Checked";
inline constexpr std::string_view kStateCheckedHot = "CheckedHot";
inline constexpr std::string_view kStateCheckedDown = "CheckedDown";
inline constexpr std::string_view kStateCheckedDisabled = "CheckedDisabled";

// One skin data name. Keys are "[Part.]Image[.State]", "[Part.]Margins",
// "FontColor[.State]", "Color", "FontName", "FontHeight", "FontBold", "Size",
// compared without regard to case.
class TbsSkinElement {
  public:
    explicit TbsSkinElement(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }

    // The picture of a part (empty part: the control's body) in a state. A
    // missing state falls back to the plain checked state for checked states,
    // then to the part's normal picture. Returns null when the part has none.
    const QImage* Image(std::string_view part, std::string_view state) const;

    // The picture of exactly that part and state, without fallback; null when
    // the skin gives none.
    const QImage* ExactImage(std::string_view part, std::string_view state) const;

    // Stretch margins of a part; zero margins when none are given.
    QMargins Margins(std::string_view part = {}) const;

    // The colour under key (with ".State" when state is not empty), else the
    // key's stateless colour, else fallback.
    QColor Color(std::string_view key, std::string_view state, const QColor& fallback) const;

    // The element's font built on fallback (family, pixel height, weight).
    QFont Font(const QFont& fallback) const;

    // A "w,h" value such as Size; an invalid QSize when absent or malformed.
    QSize SizeValue(std::string_view key) const;

    // An integer value; fallback when absent or not a number.
    int IntValue(std::string_view key, int fallback) const;

    // The raw text of a key; empty when absent.
    std::string Value(std::string_view key) const;
    [[nodiscard]] bool Has(std::string_view key) const;

  private:
    friend class TbsSkinData;
    std::string name_;
    std::map<std::string, std::string> values_;  // lower-case key -> text
    std::map<std::string, QImage> images_;       // lower-case image key -> picture
};

// The skin of the program. Controls hold a pointer to it and repaint when it
// is loaded again (Changed).
class TbsSkinData : public QObject {
    Q_OBJECT
  public:
    explicit TbsSkinData(QObject* parent = nullptr);
    ~TbsSkinData() override;

    // Loads "lumen/skin.ini" below programFolder (empty: the folder of the
    // running program). Returns false, with one message on stderr, when the
    // file is missing or unreadable; every control then uses the plain look.
    [[nodiscard]] bool LoadFromProgramFolder(const std::string& programFolder = {});

    // Loads one skin file; a relative path (backslashes allowed) is taken
    // from the program folder, pictures from the skin file's folder. Returns
    // false (one message on stderr, plain look) when it cannot be read.
    // Pictures that cannot be read are reported once each and left out.
    [[nodiscard]] bool LoadFromFile(const std::string& iniPath);

    // Parses skin text directly (pictures relative to baseFolder). Returns
    // false when the text holds no element at all.
    [[nodiscard]] bool LoadFromText(const std::string& text, const std::string& baseFolder);

    // Forgets every element: all controls fall back to the plain look.
    void Clear();

    [[nodiscard]] bool Loaded() const { return !elements_.empty(); }
    const std::string& FileName() const { return fileName_; }

    // The element of a skin data name (case-insensitive), or null. An unknown
    // name of a loaded skin is reported on stderr once per name.
    const TbsSkinElement* Find(std::string_view name) const;

    // Every skin data name of the loaded skin, in file order.
    const std::vector<std::string>& Names() const { return order_; }

    // Hover and press looks are shown only with skin effects on (the default).
    [[nodiscard]] bool SkinEffects() const { return skinEffects_; }
    void SetSkinEffects(bool on);

    // Value of the [Skin] section (name, version); empty when absent.
    std::string SkinInfo(std::string_view key) const;

    // The folder of the running program; empty when it cannot be found.
    static std::string ProgramFolder();

  signals:
    void Changed();

  private:
    std::map<std::string, TbsSkinElement> elements_;  // lower-case name -> element
    std::vector<std::string> order_;
    std::map<std::string, std::string> info_;
    std::string fileName_;
    bool skinEffects_ = true;
    mutable std::set<std::string> reportedUnknown_;
};

}  // namespace velmo::skin
