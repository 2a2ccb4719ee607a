// A driver for profiling one page kind: runs our engine alone (no peers, no
// child processes) over a page the benchmark wrote, so that callgrind or a
// timer sees only our work.
//   regex_profile PAGE PATTERNS [REPS] [--object | --pcre2]
// PATTERNS holds one or more patterns separated by zero bytes (the
// benchmark's SITE.pattern files). Without --object the bare engine runs
// with one scratch kept across repetitions; with it, RegexObject as the site
// code uses it; with --pcre2, PCRE2 with its JIT the way the benchmark runs
// it (to compare instruction counts under callgrind, which are steadier
// than times on a shared machine). Prints the match count and MB/s of
// processor time.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/regex/program_cache.h"
#include "text/regex/regex.h"
#include "text/regex/regex_object.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Every match, as the benchmark's PCRE2 runner collects them.
[[gnu::noinline]] long PcreCount(pcre2_code* code, const std::string& page) {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    long count = 0;
    size_t pos = 0;
    while (pos <= page.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), pos, 0, md, nullptr);
        if (rc < 0) break;
        ++count;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(md);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: regex_profile PAGE PATTERNS [REPS] [--object]\n");
        return 2;
    }
    const std::string page = ReadFile(argv[1]);
    const std::string joined = ReadFile(argv[2]);
    long reps = 1000;
    bool object = false, pcre = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--object") == 0) object = true;
        else if (std::strcmp(argv[i], "--pcre2") == 0) pcre = true;
        else reps = std::atol(argv[i]);
    }
    std::vector<std::string> patterns;
    for (size_t at = 0;;) {
        const size_t z = joined.find('\0', at);
        patterns.push_back(joined.substr(at, z == std::string::npos ? std::string::npos : z - at));
        if (z == std::string::npos) break;
        at = z + 1;
    }
    std::vector<sorvix::regex::Regex> res(patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (!res[i].Compile(patterns[i], true, true)) {
            std::fprintf(stderr, "pattern %zu rejected\n", i);
            return 1;
        }
    }
    std::vector<pcre2_code*> codes;
    for (const std::string& p : patterns) {
        int err;
        PCRE2_SIZE off;
        codes.push_back(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                      PCRE2_CASELESS | PCRE2_MULTILINE, &err, &off, nullptr));
        if (!codes.back() || pcre2_jit_compile(codes.back(), PCRE2_JIT_COMPLETE) != 0) return 1;
    }
    // RegexObject's programs come from the process-wide cache: compiled
    // there once, before the timing, as the benchmark does.
    for (const std::string& p : patterns) sorvix::regex::ProgramCache::Shared().Get(p, true, true);
    std::vector<sorvix::regex::Scratch> scratch(patterns.size());
    std::vector<int> spans;
    long count = 0;
    const double t0 = CpuSeconds();
    for (long r = 0; r < reps; ++r) {
        count = 0;
        for (size_t i = 0; i < patterns.size(); ++i) {
            if (pcre) {
                count += PcreCount(codes[i], page);
            } else if (object) {
                sorvix::RegexObject re;
                re.Search(patterns[i], page);
                count += re.MatchCount();
            } else {
                spans.clear();
                count += res[i].FindAll(scratch[i], page, true, spans);
            }
        }
    }
    const double t = CpuSeconds() - t0;
    std::printf("%ld matches, %.1f MB/s (%ld runs, %.3f us a run)\n", count,
                static_cast<double>(page.size()) * static_cast<double>(reps) / 1e6 / t, reps, t / reps * 1e6);
    return 0;
}
