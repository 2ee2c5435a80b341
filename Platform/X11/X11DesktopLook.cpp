/*
 * Tells whether the desktop asks for reduced motion by reading XSETTINGS. `xsettingsData` finds
 * the selection owner for this screen and fetches its settings property as 8-bit data.
 * `integerSetting` walks that data with `SettingsReader`, which keeps a position, the byte order
 * and an ok flag. After any read would run past the end, every later read gives zero or empty, so
 * the loop's `ok()` check stops the walk.
 */
#include "Platform/X11/X11DesktopLook.h"

#include <cstdint>
#include <string>

#include "Platform/X11/X11Property.h"

namespace tarvo {
namespace {

// Reads the XSETTINGS data field by field, in the byte order its first byte names; every read
// checks the bounds, and a short read marks the whole data as malformed.
class SettingsReader {
public:
    explicit SettingsReader(std::string_view data) : data_(data) {}

    bool ok() const { return ok_; }

    std::uint32_t card(std::size_t size) {
        // `at_` never passes the data's size, so the subtraction cannot wrap.
        if (!ok_ || data_.size() - at_ < size) {
            ok_ = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Example: for bytes 0x12 0x34, most-significant-first order gives 0x1234, and the
            // other order gives 0x3412.
            const auto byte = static_cast<std::uint8_t>(data_[at_ + (mostFirst_ ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        at_ += size;
        return value;
    }

    std::string_view text(std::size_t length) {
        // Strings are padded to a multiple of 4 bytes: length 5 consumes 8, and length 0 consumes
        // 0.
        const std::size_t padded = (length + 3) / 4 * 4;
        if (!ok_ || data_.size() - at_ < padded) {
            ok_ = false;
            return {};
        }
        const std::string_view taken = data_.substr(at_, length);
        at_ += padded;
        return taken;
    }

    void skip(std::size_t size) {
        if (!ok_ || data_.size() - at_ < size) {
            ok_ = false;
            return;
        }
        at_ += size;
    }
    // A first byte of 1 means most significant byte first; any other value means least significant
    // first.
    void byteOrderFromFirst() { mostFirst_ = card(1) == 1; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    bool mostFirst_ = false;
    bool ok_ = true;
};

std::optional<std::string> xsettingsData(X11Display& display) {
    // The selection name carries the screen number, for example `_XSETTINGS_S0` for screen 0.
    const std::string selection = "_XSETTINGS_S" + std::to_string(display.screen());
    const Window owner = XGetSelectionOwner(display.get(), display.atom(selection.c_str()));
    if (owner == None) return std::nullopt;
    const Atom settings = display.atom("_XSETTINGS_SETTINGS");
    // A manager that goes away between the two calls leaves a BadWindow, recorded and harmless.
    const X11Property property = X11Property::read(display, owner, settings, settings);
    if (property.format() != 8) return std::nullopt;
    return property.text();
}

} // namespace

bool X11DesktopLook::reducesMotion(X11Display& display) {
    const auto data = xsettingsData(display);
    // Missing data, a missing setting or a non-integer setting all give false, so motion is kept.
    return data && integerSetting(*data, "Gtk/EnableAnimations") == 0;
}

std::optional<int> X11DesktopLook::integerSetting(std::string_view data, std::string_view name) {
    SettingsReader reader(data);
    reader.byteOrderFromFirst();
    // Skips the 3 padding bytes after the byte-order byte.
    reader.skip(3);
    reader.card(4); // serial
    const std::uint32_t count = reader.card(4);
    for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
        const std::uint32_t type = reader.card(1);
        reader.skip(1);
        const std::string_view settingName = reader.text(reader.card(2));
        reader.card(4); // last change
        // Per XSETTINGS, type 0 is an integer, 1 a string and 2 a colour of four 16-bit values. An
        // unknown type has no known length, so the rest cannot be walked.
        switch (type) {
        case 0: {
            const auto value = static_cast<std::int32_t>(reader.card(4));
            // The `ok()` check keeps a truncated value from being returned as a real one.
            if (reader.ok() && settingName == name) return value;
            break;
        }
        case 1: reader.text(reader.card(4)); break;
        case 2: reader.skip(8); break;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace tarvo
