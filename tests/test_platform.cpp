/*
 * Checks the platform helpers by their results alone: which folders count as lying in an app
 * bundle, which addresses may be opened, what the store calls answer, and where messages are
 * printed. Addresses are tested twice, first with the predicate that judges a string and then with
 * the opener, which must refuse such strings too. The message test redirects both output streams,
 * so it also sees that the other stream stays empty.
 */
#include <gtest/gtest.h>

#include "VelmoraMessage.h"
#include "platform.h"
#include "steam.h"

TEST(Platform, BundleOnlyFromAnAppFolder)
{
    BundleInfo b = platformBundleFromExeDir("/Games/Story.app/Contents/MacOS");
    EXPECT_TRUE(b.found);
    EXPECT_EQ(std::string(b.bundle_path), "/Games/Story.app");
    EXPECT_EQ(std::string(b.resource_dir), "/Games/Story.app/Contents/Resources");
    EXPECT_EQ(std::string(b.parent_dir), "/Games");

    // A trailing slash is accepted, and a bundle directly under the root has "/" as its parent,
    // not an empty string.
    EXPECT_EQ(std::string(platformBundleFromExeDir("/Story.app/Contents/MacOS/").parent_dir), "/");
    for (const char* dir : {"/usr/bin", "/Games/Story.app", "/Games/Story.app/Contents", "/x/MacOS", ""})
        EXPECT_FALSE(platformBundleFromExeDir(dir).found) << dir;
    // The test program itself does not run from a bundle.
    EXPECT_FALSE(platformFindBundle().found);
}

TEST(Platform, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char* address;
        bool ok;
    } cases[] = {
        {"https://example.org/page?a=1&b=(2)#top", true},
        {"HTTP://example.org", true},
        {"http://example.org/%7Euser/", true},
        {"mailto:someone@example.org?subject=Hi%20there", true},
        {"file:///tmp/x", false},
        {"FILE:/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"example.org", false},
        {"/etc/passwd", false},
        {"-e", false},
        {"--help", false},
        {"http:", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"http:example.org", false},
        {"mailto:", false},
        {"https://example.org/`id`", false},
        {"https://example.org/a|b", false},
        {"https://example.org/a b", false},
        {"https://example.org/\"x\"", false},
        {"https://example.org/<x>", false},
        {"https://example.org/%zz", false},
        {"https://example.org/%4", false},
        {"https://example.org/\nrm", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/\x83\x65", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platformAddressAcceptable(c.address), c.ok) << c.address;
    EXPECT_FALSE(platformAddressAcceptable(nullptr));
    // The real opener refuses before anything is started.
    for (const char* address : {"https://example.org/$(id)`id`|sh", "file:///etc/passwd", "not an address"})
        EXPECT_FALSE(platformOpenAddress(address)) << address;
}

TEST(Platform, StoreIsNeverAvailable)
{
    EXPECT_FALSE(SteamAPI_Init());
    SteamAPI_Shutdown();
    SteamAPI_Shutdown();  // may be called twice
    EXPECT_EQ(SteamApps(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
}

TEST(Platform, MessagesPrintWhereTheirKindSays)
{
    struct Case {
        MessageType type;
        const char* heading;
        bool on_stderr;
    } cases[] = {{message_error, "Error", true}, {message_warning, "Warning", true}, {message_note, "Note", false}};
    for (const Case& c : cases) {
        // Both captures are closed further down before the next round opens them, because gtest
        // allows one capture per stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(VelmoraMessage(c.type, "Title", "Body text", nullptr), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string want = std::string("** ") + c.heading + " ** Title\nBody text\n\n";
        EXPECT_EQ(c.on_stderr ? err : out, want);
        EXPECT_EQ(c.on_stderr ? out : err, "");
    }
}
