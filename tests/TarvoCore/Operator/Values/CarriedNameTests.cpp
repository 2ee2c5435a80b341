#include <gtest/gtest.h>

#include <string>

#include "TarvoCore/Operator/Values/CarriedName.h"

using tarvo::CarriedName;

TEST(CarriedName, CarriesANameThatIsNotUtf8AsTextThatLeadsBackToIt) {
    const struct {
        std::string raw;
        std::string carried;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9 100%", "caf\xC3\xA9 100%"},
        {"caf\xE9", "caf%E9"},
        {"100% caf\xE9", "100%25 caf%E9"},
        // The well-formed part of a name that is not stays as it is.
        {"\xC3\xA9t\xE9", "\xC3\xA9t%E9"},
        // A character cut short, and bytes UTF-8 never uses.
        {"\xE2\x82 x \xC0\xAF \xFF", "%E2%82 x %C0%AF %FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carried);
        EXPECT_EQ(CarriedName::of(c.raw), c.carried);
        EXPECT_EQ(CarriedName::raw(c.carried), c.raw);
    }
}

TEST(CarriedName, ANameThatIsNoCarriedFormStandsForItself) {
    // Never made by `of`: an escape of a byte UTF-8 has no trouble with, lower-case digits, an
    // escape of a UTF-8 name.
    for (const std::string name : {"a%2Fb", "x%25", "%zz", "100%", "caf%C3%A9", "%e9x%E9"}) {
        EXPECT_EQ(CarriedName::raw(name), name) << name;
    }
}
