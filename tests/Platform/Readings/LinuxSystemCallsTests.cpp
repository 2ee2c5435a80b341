/*
 * Checks how LinuxSystemCalls reads machine facts from a sysfs tree built in a temporary folder.
 * Each case writes only the files it names, builds a LinuxSystemCalls on that root and compares
 * what it reports. The model comes from the DMI product name and version. The device-tree model is
 * read when no DMI files exist and ignored when the product name is there. Battery and
 * external-power answers come from the entries under class/power_supply.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Readings/LinuxSystemCalls.h"
#include "Support/TemporaryFolder.h"
#include "TarvoCore/Operator/Readiness/MacHardware.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because every path a case writes lies several levels down in
// an empty folder. Binary mode writes the contents byte for byte, trailing newlines and NUL bytes
// included.
void write(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

// One power-supply entry as sysfs lists it: name is its folder and type its type file. Each
// optional attribute is written only when set, so a case can leave the online, scope or status
// file out entirely.
struct Supply {
    std::string name, type;
    std::optional<std::string> online = {};
    std::optional<std::string> scope = {};
    std::optional<std::string> status = {};
};

// Creates class/power_supply even for an empty list, which is what tells the desktop case apart
// from the case with no class at all. Each value gets a trailing newline, as sysfs attributes
// have.
void writeSupplies(const fs::path& sysfs, const std::vector<Supply>& supplies) {
    fs::create_directories(sysfs / "class/power_supply");
    for (const Supply& supply : supplies) {
        const fs::path folder = sysfs / "class/power_supply" / supply.name;
        write(folder / "type", supply.type + "\n");
        if (supply.online) write(folder / "online", *supply.online + "\n");
        if (supply.scope) write(folder / "scope", *supply.scope + "\n");
        if (supply.status) write(folder / "status", *supply.status + "\n");
    }
}

} // namespace

TEST(LinuxSystemCalls, ModelFromTheFirmwareTableElseTheDeviceTree) {
    // An unset optional means that file is not written. expected is compared whole against what
    // MacHardware::read returns.
    struct Case {
        const char* name;
        std::optional<std::string> productName, productVersion, deviceTreeModel;
        MacHardware expected;
    };
    // Trailing newlines and surrounding spaces are trimmed, and placeholder texts count as absent,
    // so the placeholders and blank-version cases both give an empty MacHardware. A name that is
    // not valid UTF-8 is dropped while a valid version is kept. A name in the identifier form also
    // sets the kind to macBookPro. The device-tree model ends in a NUL byte, so it is built with
    // an explicit length of 31 to keep that byte in the file.
    const Case cases[] = {
        {"marketing name in the version", "20XW0026US\n", "ThinkPad X1 Carbon Gen 9\n", {},
         {"20XW0026US", "ThinkPad X1 Carbon Gen 9", {}, {}}},
        {"identifier in the name", "MacBookPro11,1\n", "1.0\n", {}, {"MacBookPro11,1", "1.0", MacKind::macBookPro, {}}},
        {"placeholders", "To Be Filled By O.E.M.\n", " Not Specified \n", {}, {}},
        {"blank version", "System Product Name\n", "\n", {}, {}},
        {"not UTF-8", "\xff\xfe" "Box\n", "Caf\xc3\xa9 9\n", {}, {{}, "Caf\xc3\xa9 9", {}, {}}},
        {"firmware table without a version", "XPS 13 9310\n", {}, "ignored", {"XPS 13 9310", {}, {}, {}}},
        {"device tree", {}, {}, std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31),
         {{}, "Raspberry Pi 4 Model B Rev 1.4", {}, {}}},
        {"nothing", {}, {}, {}, {}},
    };
    // Each case gets its own folder as the sysfs root, so no file from one case reaches the next;
    // the case name goes into the failure message.
    for (const auto& c : cases) {
        tarvo::testing::TemporaryFolder sysfs;
        if (c.productName) write(sysfs / "class/dmi/id/product_name", *c.productName);
        if (c.productVersion) write(sysfs / "class/dmi/id/product_version", *c.productVersion);
        if (c.deviceTreeModel) write(sysfs / "firmware/devicetree/base/model", *c.deviceTreeModel);
        EXPECT_EQ(MacHardware::read(LinuxSystemCalls(sysfs.path())), c.expected) << c.name;
    }
}

TEST(LinuxSystemCalls, BatteryAndExternalPowerFromThePowerSupplies) {
    struct Case {
        const char* name;
        std::optional<std::vector<Supply>> supplies;
        // battery is the expected internalBattery answer and acPower the expected onACPower
        // answer; nullopt means the answer is unknown.
        std::optional<bool> battery, acPower;
    };
    const Supply acOn{"AC", "Mains", "1"};
    const Supply acOff{"AC", "Mains", "0"};
    // An internal battery: type Battery with scope System, no online file, and the status the case
    // gives.
    const auto battery = [](std::string status) { return Supply{"BAT0", "Battery", {}, "System", status}; };
    // With no power_supply class both answers are unknown; an empty class means no battery and
    // external power. A Mains online value decides the power answer. Without an online supply, the
    // battery status decides: Discharging means unplugged, Full or Not charging mean plugged in,
    // and Unknown leaves it unknown. A UPS is not a battery. A Device-scope battery is not
    // internal and its status is not used. A USB entry with online 2 counts as external power over
    // a discharging battery.
    const Case cases[] = {
        {"no power-supply class", std::nullopt, std::nullopt, std::nullopt},
        {"a desktop lists none", std::vector<Supply>{}, false, true},
        {"plugged in and charging", std::vector{acOn, battery("Charging")}, true, true},
        {"plugged in under load", std::vector{acOn, battery("Discharging")}, true, true},
        {"unplugged", std::vector{acOff, battery("Discharging")}, true, false},
        {"unplugged at full charge", std::vector{acOff, battery("Full")}, true, false},
        {"battery alone, discharging", std::vector{battery("Discharging")}, true, false},
        {"battery alone, full", std::vector{battery("Full")}, true, true},
        {"battery alone, not charging", std::vector{battery("Not charging")}, true, true},
        {"battery alone, status unknown", std::vector{battery("Unknown")}, true, std::nullopt},
        {"desktop on its UPS battery", std::vector<Supply>{{"ups", "UPS", "0"}}, false, false},
        {"desktop with an idle USB-C port", std::vector<Supply>{{"ucsi-source-psy-1", "USB", "0"}}, false, true},
        {"charging over USB-C", std::vector{Supply{"ucsi-source-psy-1", "USB", "2"}, battery("Discharging")}, true, true},
        {"only a mouse's battery", std::vector<Supply>{{"hidpp_battery_0", "Battery", {}, "Device", "Discharging"}}, false,
         true},
    };
    for (const auto& c : cases) {
        tarvo::testing::TemporaryFolder sysfs;
        if (c.supplies) writeSupplies(sysfs.path(), *c.supplies);
        // The object is built only after the files exist, then asked both questions.
        const LinuxSystemCalls calls(sysfs.path());
        EXPECT_EQ(calls.internalBattery(), c.battery) << c.name;
        EXPECT_EQ(calls.onACPower(), c.acPower) << c.name;
    }
}
