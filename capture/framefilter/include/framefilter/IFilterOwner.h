// What the frame filter needs of the capture component that owns it.
#pragma once

namespace velmo {

class IFilterOwner {
  public:
    virtual ~IFilterOwner() = default;
    // Called on the streaming thread after the motion detector fired and
    // disarmed itself; the still buffer holds the marked frame.
    virtual void Motion() = 0;
    // Charset number of the owner's font (1 is the default charset); the
    // mix text is rendered with it.
    virtual int FontCharset() const = 0;
    // The owner's SnapFlip property.
    [[nodiscard]] virtual bool SnapFlip() const = 0;
};

}  // namespace velmo
