/*
 * Tests XclipClipboard, which hands text to xclip so other programs can paste it. Each put
 * replaces the xclip serving the previous text, and destroying the copier ends the last one. A
 * copier with no display, or with a display nobody answers on, throws runtime_error from put.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Process/SearchPath.h"
#include "Platform/Xclip/XclipClipboard.h"
#include "Support/DesktopSessionTest.h"
#include "Support/XclipsOnDisplay.h"

namespace tarvo {
namespace {

using testing::DesktopSessionTest;
using testing::xclipsOnThisDisplay;

class XclipClipboardTests : public DesktopSessionTest {};

// What the clipboard selection holds, read as another program reads it.
std::string clipboardNow() {
    // Reads as a separate xclip would, capped at 10 seconds by timeout so a clipboard nobody
    // serves cannot hang the test; a failed popen gives empty text.
    std::unique_ptr<FILE, int (*)(FILE*)> reading(::popen("timeout 10 xclip -o -selection clipboard", "r"), ::pclose);
    std::string text;
    char chunk[256];
    while (reading && std::fgets(chunk, sizeof chunk, reading.get())) text += chunk;
    return text;
}

TEST_F(XclipClipboardTests, TheTextIsOnTheClipboardForOtherProgramsWhileTheCopierLives) {
    {
        XclipClipboard clipboard = XclipClipboard::current(std::getenv("PATH"), std::getenv("DISPLAY"));
        ASSERT_TRUE(clipboard.exists()) << "xclip is installed by tools/setup.sh";
        clipboard.put("WXYZ-1234");
        EXPECT_EQ(clipboardNow(), "WXYZ-1234");
        clipboard.put("ABCD-5678");
        EXPECT_EQ(clipboardNow(), "ABCD-5678");
        EXPECT_EQ(clipboardNow(), "ABCD-5678") << "served to every program that asks";
        EXPECT_EQ(xclipsOnThisDisplay(), 1) << "the first text's xclip ended with it";
    }
    EXPECT_EQ(xclipsOnThisDisplay(), 0) << "no xclip outlives the copier";
}

TEST(XclipClipboard, WithoutADisplayOrOneThatDoesNotAnswerNothingIsCopiedAndItSaysSo) {
    const auto xclip = SearchPath::find(std::getenv("PATH") ? std::getenv("PATH") : "", "xclip");
    XclipClipboard none(xclip, std::nullopt);
    EXPECT_FALSE(none.exists());
    EXPECT_THROW(none.put("WXYZ-1234"), std::runtime_error);
    // The case with no display needs no xclip; the display that does not answer does.
    if (!xclip) GTEST_SKIP() << "xclip is not installed (tools/setup.sh installs it)";
    XclipClipboard gone(xclip, ":999");
    // No server runs on display 999. The 100000-byte text is more than a Linux pipe buffers by
    // default, so writing it cannot finish before xclip gives up, and put must still throw with
    // this process left running.
    EXPECT_THROW(gone.put(std::string(100000, 'x')), std::runtime_error) << "and this program is not ended by it";
}

} // namespace
} // namespace tarvo
