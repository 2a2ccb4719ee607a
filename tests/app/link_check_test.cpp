// CheckLink: a table of links that must pass and a table of hostile links
// that must not, per use, plus a replay of the fuzz target over mutations.
#include <gtest/gtest.h>

#include <random>

#include "app/core/link_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size);

namespace sorvix {
namespace {

struct LinkCase {
    const char* link;
    LinkUse use;
    const char* scheme;   // nullptr: refused
};

constexpr LinkUse kMagnet = LinkUse::MagnetResult;
constexpr LinkUse kWeb = LinkUse::WebPage;
constexpr LinkUse kShare = LinkUse::ShareIndexDownload;

const LinkCase kAllowed[] = {
    {"magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567", kMagnet, "magnet"},
    {"MAGNET:?xt=urn:btih:abc&dn=x", kMagnet, "magnet"},
    {"http://pan.example.com/s/1aBc", kWeb, "http"},
    {"https://pan.example.com:8443/s/1?x=1#top", kWeb, "https"},
    {"HTTP://127.0.0.1:8932/r/12345", kWeb, "http"},
    {"http://a.b", kWeb, "http"},
    {"http://share.example.net/file/\xD6\xD0\xCE\xC4?id=7", kWeb, "http"},   // GBK path after decoding
    {"http://dl.example.com/x.zip", kShare, "http"},
    {"ed2k://|file|film.mkv|123456|0123456789ABCDEF0123456789ABCDEF|/", kShare, "ed2k"},
    {"thunder://QUFodHRwOi8vZGwuZXhhbXBsZS5jb20vZmlsZS56aXBaWg==", kShare, "thunder"},
    {"thunder://QUFodHRwOi8vZGwuZXhhbXBsZS5jb20vZmlsZS56aXBaWg==/", kShare, "thunder"},
};

const LinkCase kHostile[] = {
    // No scheme, paths.
    {"", kWeb, nullptr},
    {"notepad.exe", kWeb, nullptr},
    {"C:\\Windows\\System32\\calc.exe", kWeb, nullptr},
    {"C:/Windows/System32/calc.exe", kWeb, nullptr},
    {"\\\\evil.example\\share\\payload.exe", kWeb, nullptr},
    {"//evil.example/share", kWeb, nullptr},
    {"/etc/passwd", kWeb, nullptr},
    {"..\\..\\boot.ini", kWeb, nullptr},
    {"%SystemRoot%\\system32\\cmd.exe", kWeb, nullptr},
    // Other schemes.
    {"file:///C:/Windows/notepad.exe", kWeb, nullptr},
    {"FILE://evil/share/x.exe", kShare, nullptr},
    {"javascript:alert(1)", kWeb, nullptr},
    {"vbscript:msgbox(1)", kWeb, nullptr},
    {"ms-msdt:/id PCWDiagnostic", kWeb, nullptr},
    {"search-ms:query=x&crumb=location:\\\\evil\\s", kWeb, nullptr},
    {"shell:startup", kWeb, nullptr},
    {"cmd:/c calc", kWeb, nullptr},
    {"mailto:a@b.c", kWeb, nullptr},
    {"ftp://a.b/c", kWeb, nullptr},
    {"data:text/html,<script>", kWeb, nullptr},
    {"http://a.b/x", kMagnet, nullptr},                    // a web link is no magnet result
    {"magnet:?xt=urn:btih:abc", kWeb, nullptr},           // and a magnet link no page
    {"ed2k://|file|a|1|h|/", kWeb, nullptr},               // ed2k only for share downloads
    {"thunder://QUFodHRwOi8vZGwuZXhhbXBsZS5jb20vZmlsZS56aXBaWg==", kWeb, nullptr},
    // Web addresses that are not plain.
    {"http:evil.example", kWeb, nullptr},
    {"http:/evil.example", kWeb, nullptr},
    {"http://", kWeb, nullptr},
    {"http:///path", kWeb, nullptr},
    {"http://user:pass@evil.example/", kWeb, nullptr},
    {"http://trusted.example@evil.example/", kWeb, nullptr},
    {"http://evil.example:0/", kWeb, nullptr},
    {"http://evil.example:99999/", kWeb, nullptr},
    {"http://evil.example:/", kWeb, nullptr},
    {"http://evil..example/", kWeb, nullptr},
    {"http://-evil.example/", kWeb, nullptr},
    {"http://evil_host.example/", kWeb, nullptr},
    {"http://[::1]/", kWeb, nullptr},
    {"http://evil.example\\..\\x.exe", kWeb, nullptr},
    {"http://a.b/\"&calc.exe", kWeb, nullptr},
    {"http://a.b/ x", kWeb, nullptr},
    {"http://a.b/\tx", kWeb, nullptr},
    {"http://a.b/x\r\nHost: evil", kWeb, nullptr},
    {"http://a.b/<script>", kWeb, nullptr},
    {"http://a.b/x|calc", kWeb, nullptr},
    {" http://a.b/", kWeb, nullptr},
    {"http://\xD6\xD0\xCE\xC4.example/", kWeb, nullptr},   // non-ASCII host
    // Magnet links that are not.
    {"magnet:", kMagnet, nullptr},
    {"magnet:?", kMagnet, nullptr},
    {"magnet:xt=urn:btih:abc", kMagnet, nullptr},
    {"magnet:?xt=urn:btih:abc\" & calc", kMagnet, nullptr},
    // ed2k and thunder that are not what they claim.
    {"ed2k://|server|1.2.3.4|4661|/", kShare, nullptr},
    {"ed2k://|file|a b|1|h|/", kShare, nullptr},
    {"thunder://QUFmaWxlOi8vL0M6L1dpbmRvd3Mvbm90ZXBhZC5leGVaWg==", kShare, nullptr},   // AA file:///... ZZ
    {"thunder://QUF0aHVuZGVyOi8vUVVGb2RIUndPaTh2WVM1aUwxcGFaWg==", kShare, nullptr},   // thunder in thunder
    {"thunder://QUFodHRwOi8vYS5iLwAuZXhlWlo=", kShare, nullptr},                       // zero byte inside
    {"thunder://aHR0cDovL2RsLmV4YW1wbGUuY29tL3g=", kShare, nullptr},                   // no AA..ZZ frame
    {"thunder://!!!!", kShare, nullptr},
    {"thunder://", kShare, nullptr},
    {"thunder:QUFodHRwOi8vYS5iL1pa", kShare, nullptr},
};

TEST(CheckLink, AllowedLinks) {
    for (const LinkCase& c : kAllowed) {
        const LinkVerdict verdict = CheckLink(c.link, c.use);
        EXPECT_TRUE(verdict.allowed) << c.link << ": " << verdict.reason;
        EXPECT_EQ(verdict.scheme, c.scheme) << c.link;
    }
}

TEST(CheckLink, HostileLinksAreRefusedWithAReason) {
    for (const LinkCase& c : kHostile) {
        const LinkVerdict verdict = CheckLink(c.link, c.use);
        EXPECT_FALSE(verdict.allowed) << c.link;
        EXPECT_FALSE(verdict.reason.empty()) << c.link;
        EXPECT_TRUE(verdict.scheme.empty()) << c.link;
    }
}

TEST(CheckLink, LinksWithEmbeddedZeroOrHugeLengthAreRefused) {
    EXPECT_FALSE(CheckLink(std::string_view("http://a.b/\0x", 14), kWeb).allowed);
    EXPECT_FALSE(CheckLink("http://a.b/" + std::string(100000, 'x'), kWeb).allowed);
}

TEST(CheckLink, FuzzTargetSurvivesMutationsOfTheTables) {
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        const auto& seeds = round % 2 ? kAllowed[round % std::size(kAllowed)].link
                                      : kHostile[round % std::size(kHostile)].link;
        std::string input = seeds;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
            switch (random() % 3) {
                case 0: input.insert(at, 1, static_cast<char>(random() % 256)); break;
                case 1: if (at < input.size()) input.erase(at, 1); break;
                default: if (at < input.size()) input[at] = static_cast<char>(random() % 256); break;
            }
        }
        input.insert(input.begin(), static_cast<char>(random() % 3));   // the use, as the target reads it
        LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(input.data()), input.size());
    }
}

}  // namespace
}  // namespace sorvix
