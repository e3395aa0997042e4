// Version parsing, printing and Semantic Versioning precedence.
#include <gtest/gtest.h>

#include <stdexcept>

#include "update/version/version.h"

using nimbrel::Version;

// Parsing never fails. A part that is not a number, such as x, V1 or an empty part, gives 0, and
// so does a number too large for an int (99999999999 gives major 0). Parts after the third are
// dropped. Leading whitespace and trailing letters are ignored, so "\t4x" gives 4. The pre-release
// starts after the first '-' and keeps later hyphens, and the build metadata starts after the
// first '+'.
TEST(Version, ParsesLeniently) {
    struct Case {
        const char* text;
        int major, minor, patch;
        const char* pre;
        const char* build;
    } cases[] = {
        {"0.5.0", 0, 5, 0, "", ""},
        {"", 0, 0, 0, "", ""},
        {"1.2", 1, 2, 0, "", ""},
        {"1.2.3.4", 1, 2, 3, "", ""},
        {"1.x.3", 1, 0, 3, "", ""},
        {"1..3", 1, 0, 3, "", ""},
        {" 7.8.9", 7, 8, 9, "", ""},
        {"V1.2.3", 0, 2, 3, "", ""},
        {"1.0.0-rc.1+build-7", 1, 0, 0, "rc.1", "build-7"},
        {"1.0.0-alpha-2", 1, 0, 0, "alpha-2", ""},
        {"1.0.0+build.5-x", 1, 0, 0, "", "build.5-x"},
        {"99999999999.2.3", 0, 2, 3, "", ""},
        {"3.\t4x.2147483647", 3, 4, 2147483647, "", ""},
    };
    for (const Case& c : cases) {
        Version v = Version::FromString(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.preRelease, c.pre) << c.text;
        EXPECT_EQ(v.buildMetadata, c.build) << c.text;
    }
}

// ToString drops build metadata but keeps the pre-release. SplitPreRelease keeps an empty part
// between two dots but drops a trailing empty part.
TEST(Version, PrintsAndValidates) {
    Version app = nimbrel::GetAppVersion();
    EXPECT_EQ(app.ToFullString(), "0.5.0");
    EXPECT_TRUE(app.IsValid());
    EXPECT_FALSE(Version::FromString("").IsValid());
    Version v = Version::FromString("1.0.0+build.5-x");
    EXPECT_EQ(v.ToString(), "1.0.0");
    EXPECT_EQ(v.ToFullString(), "1.0.0+build.5-x");
    EXPECT_EQ(Version::FromString("2.1.0-rc.1+b").ToString(), "2.1.0-rc.1");
    EXPECT_EQ(Version::SplitPreRelease("a..b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Version::SplitPreRelease("a."), (std::vector<std::string>{"a"}));
}

// Every pair in the ascending list is checked with all six operators. Numeric identifiers compare
// as numbers (beta.2 < beta.11), a numeric identifier ranks below an alphanumeric one (alpha.1 <
// alpha.beta), a pre-release ranks below its release, and 1.10.0 ranks above 1.9.0.
TEST(Version, OrdersByPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.9.0",      "1.10.0",
                               "1.99.99",      "2.0.0"};
    const size_t n = std::size(ascending);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            Version a = Version::FromString(ascending[i]);
            Version b = Version::FromString(ascending[j]);
            EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(a > b, i > j) << ascending[i] << " > " << ascending[j];
            EXPECT_EQ(a == b, i == j) << ascending[i] << " == " << ascending[j];
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a >= b, i >= j);
            EXPECT_EQ(a != b, i != j);
        }
    }
    // Leading zeros do not count, and letters compare by byte value, so upper-case B (0x42) sorts
    // before a (0x61).
    EXPECT_EQ(Version::FromString("1.0.0-01"), Version::FromString("1.0.0-1"));
    EXPECT_LT(Version::FromString("1.0.0-B"), Version::FromString("1.0.0-a"));
    EXPECT_GT(Version::FromString("1.0.0-a..b"), Version::FromString("1.0.0-a.0.b"));  // empty is not numeric
    // Build metadata has no effect on equality.
    EXPECT_EQ(Version::FromString("1.0.0+a"), Version::FromString("1.0.0+b"));
    EXPECT_GT(Version::ComparePreRelease("\xC3\xA9", "z"), 0);  // bytes compare unsigned
}

// When two pre-releases are compared, numeric parts go through stoi, which throws out_of_range for
// 99999999999. Against a release no pre-release parts are read, so the comparison simply gives
// "less".
TEST(Version, WideNumericIdentifierRaisesOnlyAgainstAnotherPreRelease) {
    Version wide = Version::FromString("1.0.0-rc.99999999999");
    try {
        (void)(wide > Version::FromString("1.0.0-rc.1"));
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    EXPECT_LT(wide, Version::FromString("1.0.0"));
}
