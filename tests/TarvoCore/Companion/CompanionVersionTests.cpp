/*
 * Tests that CompanionVersion reads the device name from a ComputerName on every call, and that
 * the identity it builds carries fixed platform, build and version values alongside that name.
 */
#include <gtest/gtest.h>

#include "TarvoCore/Companion/CompanionVersion.h"

using tarvo::CompanionVersion;

namespace {

// A ComputerName that returns whatever `name` currently holds.
class NamedComputer final : public tarvo::ComputerName {
public:
    std::optional<std::string> name;
    std::optional<std::string> current() const override { return name; }
};

} // namespace

// No name, or a null ComputerName, gives "Mac". An empty name is passed through unchanged.
// Changing the name between calls changes the next identity, so nothing is cached.
TEST(CompanionVersion, IdentityCarriesTheNameReadAfreshEachTime) {
    NamedComputer computer;

    computer.name = std::nullopt;
    EXPECT_EQ(CompanionVersion::deviceName(&computer), "Mac");
    EXPECT_EQ(CompanionVersion::identity(&computer).deviceName, "Mac");

    computer.name = "";
    EXPECT_EQ(CompanionVersion::deviceName(&computer), "") << "an empty name the system gives is used as it is";

    computer.name = "Ada's laptop";
    const auto identity = CompanionVersion::identity(&computer);
    EXPECT_EQ(identity.platform, "macos");
    EXPECT_EQ(identity.build, 114);
    EXPECT_EQ(identity.version, "0.1.0");
    EXPECT_EQ(identity.deviceName, "Ada's laptop");
    EXPECT_EQ(identity.osVersion, std::nullopt);

    computer.name = "Renamed";
    EXPECT_EQ(CompanionVersion::identity(&computer).deviceName, "Renamed");

    EXPECT_EQ(CompanionVersion::deviceName(nullptr), "Mac");
}
