// The token file: only its owner may read it, and the token is its first
// line, without the line end an editor leaves.
#include "host_test_support.h"
#include "secret_file.h"

#include <gtest/gtest.h>

namespace {

using vorlo::host::testing::TempDir;
using vorlo::host::testing::WriteFile;
using vorlo::platform::ReadSecretFile;
namespace fs = std::filesystem;

// The 0600 mode; each refused case below adds one group or others read bit on top of it, so that
// bit alone decides.
constexpr auto kOwner = fs::perms::owner_read | fs::perms::owner_write;

TEST(SecretFile, AFileOthersOrItsGroupMayReadIsRefused) {
    TempDir dir;
    struct Case {
        const char *name;
        fs::perms perms;
        bool taken;
    };
    // Each case carries its mode in octal only as a trace label; 0400 is taken too, so the owner's
    // write bit is not required, while any group or others read bit refuses the file.
    for (const Case &c :
         {Case{"0600", kOwner, true}, Case{"0400", fs::perms::owner_read, true},
          Case{"0644", kOwner | fs::perms::group_read | fs::perms::others_read, false},
          Case{"0640", kOwner | fs::perms::group_read, false},
          Case{"0604", kOwner | fs::perms::others_read, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path =
            WriteFile(dir, "token", "0123456789abcdef0123456789abcdef\n", c.perms);
        // A sentinel the reader never yields, so a refused file proves the output was left as it
        // was, not cleared.
        std::string secret = "unset";
        std::string error;
        EXPECT_EQ(ReadSecretFile(path, secret, error), c.taken);
        if (c.taken) {
            EXPECT_EQ(secret, "0123456789abcdef0123456789abcdef");
        } else {
            EXPECT_EQ(secret, "unset");
            // The refusal must name the file and carry the exact chmod 600 hint.
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
        }
    }
}

TEST(SecretFile, TheTokenIsTheFirstLineWithoutItsEndOrTrailingBlanks) {
    TempDir dir;
    struct Case {
        const char *text;
        const char *token;
    };
    // Only CR, LF and trailing blanks go: a leading space is kept, a second line is ignored, and a
    // lone line end reads as an empty token that is still accepted.
    for (const Case &c :
         {Case{"abc", "abc"}, Case{"abc\n", "abc"}, Case{"abc\r\n", "abc"}, Case{"abc \t\n", "abc"},
          Case{"abc\nsecond line\n", "abc"}, Case{" a b c\n", " a b c"}, Case{"\n", ""}}) {
        SCOPED_TRACE(c.text);
        const std::string path = WriteFile(dir, "token", c.text);
        std::string secret;
        std::string error;
        ASSERT_TRUE(ReadSecretFile(path, secret, error)) << error;
        EXPECT_EQ(secret, c.token);
    }
}

TEST(SecretFile, AMissingFileIsRefusedNamingIt) {
    TempDir dir;
    // A path inside the temporary folder that is never written, so the read fails for absence, not
    // permissions.
    const std::string path = (dir.path() / "absent").string();
    std::string secret;
    std::string error;
    EXPECT_FALSE(ReadSecretFile(path, secret, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
