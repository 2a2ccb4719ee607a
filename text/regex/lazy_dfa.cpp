// Lazy DFA: whether a leftmost-first match starts at or after a position,
// and where it ends. Guarantees: one table step per subject character, so
// linear time; states are subsets of the program's instructions in priority
// order, cut after the first Match, which gives the leftmost-first end
// (not the longest). States are built as the subject reaches them and kept
// in the search's Scratch (at most kDfaMaxStates states and
// kDfaMaxTransitions transitions); when the cache would outgrow that, the
// search gives up on the DFA and the PikeVM answers. Only assertion-free
// programs run here. Between matches, the literal prefix skips dead text.
//
// Absorbing gaps: once a state holds the loop of a lazy gap over every
// character that every match passes (the "[\s\S]*?" of a site pattern),
// the threads of lower priority that have not passed that gap are dropped
// (later starts among them). Each of their paths to Match goes through the
// gap, where the loop's thread, of higher priority, already is at every
// later position; so they could never decide the match's end. What is left
// is a small state that stays itself on all but a few bytes, and the
// search jumps from one of those bytes to the next (accelerated states),
// so a page of openings whose fields never come is passed at scan speed.
// Covered by the engine and differential tests (every path, the DFA ones
// among them) and tests/regex/fuzz.
#include "text/regex/regex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/regex/search_state.h"

namespace sorvix::regex {

using detail::kNpos;

namespace {

// First q >= p where s[q] is one of bytes[0..count), or n.
size_t FindAnyByte(const unsigned char* s, size_t n, size_t p, const unsigned char* bytes, int count) {
    if (count == 0) return n;
    const unsigned char b0 = bytes[0], b1 = bytes[count > 1 ? 1 : 0], b2 = bytes[count > 2 ? 2 : 0];
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(b0));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(b1));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(b2));
    while (p + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                                        _mm_cmpeq_epi8(x, v2));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
        if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    for (; p < n; ++p) {
        if (s[p] == b0 || s[p] == b1 || s[p] == b2) return p;
    }
    return n;
}

}  // namespace

long long Regex::DfaEnd(State& st, std::string_view subject, size_t from) const {
    detail::Dfa& d = st.dfa;
    const Program& prog = program_;
    const size_t classes = static_cast<size_t>(prog.classCount);

    // Epsilon closure of pc, appended to out in priority order.
    auto closure = [&](int pc0, std::vector<int>& out) {
        d.stack.push_back(pc0);
        while (!d.stack.empty()) {
            int pc = d.stack.back();
            d.stack.pop_back();
            while (pc >= 0 && !d.seen.Contains(pc)) {
                d.seen.Insert(pc);
                const Inst& in = prog.insts[pc];
                switch (in.op) {
                    case Inst::Op::kJmp: case Inst::Op::kSave: case Inst::Op::kReset:
                        pc = in.out;
                        continue;
                    case Inst::Op::kSplit:
                        d.stack.push_back(in.out1);
                        pc = in.out;
                        continue;
                    case Inst::Op::kConsume: case Inst::Op::kMatch:
                        out.push_back(pc);
                        pc = -1;
                        continue;
                    case Inst::Op::kAssert:  // never here: patterns with assertions have no DFA
                    case Inst::Op::kFail:
                        pc = -1;
                        continue;
                }
            }
        }
    };
    // A state's list in priority order: cut after its first Match, and
    // behind the first absorbing loop only what has passed that gap.
    auto finish = [&](std::vector<int>& list) {
        int absorb = 0;
        size_t w = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const int pc = list[i];
            if (absorb > 0 && absorbDepth_[pc] < absorb) continue;
            list[w++] = pc;
            if (prog.insts[pc].op == Inst::Op::kMatch) break;
            if (absorb == 0) absorb = absorbLoop_[pc];
        }
        list.resize(w);
        return absorb;
    };
    // The successor of the state holding `list` on class cls, finished.
    auto successor = [&](const std::vector<int>& list, int cls, std::vector<int>& out) {
        d.seen.Clear();
        out.clear();
        for (int pc : list) {
            const Inst& in = prog.insts[pc];
            if (in.op == Inst::Op::kMatch) break;
            if (in.op == Inst::Op::kConsume && prog.Member(in.arg, cls)) closure(in.out, out);
        }
        return finish(out);
    };
    // Registers d.list (finished) as a state; returns its id, or -2 when
    // the cache is full.
    auto intern = [&](int absorb) -> int {
        std::string key(reinterpret_cast<const char*>(d.list.data()), d.list.size() * sizeof(int));
        auto it = d.index.find(key);
        if (it != d.index.end()) return it->second;
        if (d.states.size() >= kDfaMaxStates || (d.states.size() + 1) * classes > kDfaMaxTransitions) {
            return -2;
        }
        int id = static_cast<int>(d.states.size());
        d.states.push_back(d.list);
        d.isMatch.push_back(prog.insts[d.list.back()].op == Inst::Op::kMatch);
        d.trans.resize(d.states.size() * classes, detail::Dfa::kUnknown);
        d.index.emplace(std::move(key), id);
        detail::Dfa::Accel acc;
        if (absorb > 0 && !d.isMatch.back()) {
            // Which classes leave the state; accelerated when those are a
            // few ASCII bytes and no double-byte character.
            acc.ok = true;
            for (int c = 0; c < prog.classCount && acc.ok; ++c) {
                successor(d.states[static_cast<size_t>(id)], c, d.probe);
                if (d.probe == d.states[static_cast<size_t>(id)]) continue;
                if (classHasDoubleByte_[static_cast<size_t>(c)]) acc.ok = false;
                for (int b = 0; b < 256 && acc.ok; ++b) {
                    if (prog.byteClass[b] != c) continue;
                    if (b >= 0x80 || acc.count == 3) acc.ok = false;
                    else acc.bytes[acc.count++] = static_cast<unsigned char>(b);
                }
            }
        }
        d.accel.push_back(acc);
        return id;
    };

    if (d.start < 0) {
        d.seen.Clear();
        d.list.clear();
        closure(prog.unanchoredStart, d.list);
        const int absorb = finish(d.list);
        d.start = d.list.empty() ? -2 : intern(absorb);
        if (d.start < 0) {
            d.failed = true;
            return -2;
        }
    }
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    const size_t n = subject.size();
    const bool usePrefix = !prefixFinder_.Empty();
    constexpr uint32_t kSpecial = detail::Dfa::kSpecial;
    long long lastEnd = d.isMatch[d.start] ? static_cast<long long>(from) : -1;
    // Local copies: the compiler cannot keep the vectors' data in registers
    // across the stores of the loop. Refreshed whenever a state is added.
    const uint32_t* trans = d.trans.data();
    const uint16_t* byteClass = prog.byteClass;
    const uint32_t startRow = static_cast<uint32_t>(d.start) * static_cast<uint32_t>(classes);
    uint32_t row = startRow;
    size_t p = from;
    if (usePrefix) {
        p = NextCandidate(s, n, p);
        if (p == kNpos) return lastEnd;
    }
    // Passes the characters on which the accelerated state stays itself.
    auto accelerate = [&](const detail::Dfa::Accel& acc) {
        size_t known = p;  // a character boundary
        for (;;) {
            const size_t q = FindAnyByte(s, n, p, acc.bytes, acc.count);
            // A trail byte equal to one of the bytes is part of a
            // double-byte character, on which the state stays.
            if (q >= n || LiteralFinder::AtBoundary(s, n, q, known)) {
                p = q;
                return;
            }
            p = q + 1;
        }
    };
    if (d.accel[static_cast<size_t>(d.start)].ok) accelerate(d.accel[static_cast<size_t>(d.start)]);
    while (p < n) {
        // The common step: a one-byte character, a known ordinary state.
        // Four at a time while the subject lasts.
        while (p + 4 <= n) {
            const unsigned char b0 = s[p], b1 = s[p + 1], b2 = s[p + 2], b3 = s[p + 3];
            if ((b0 | b1 | b2 | b3) >= 0x80) break;
            uint32_t next = trans[row + byteClass[b0]];
            if (next >= kSpecial) break;
            row = next;
            next = trans[row + byteClass[b1]];
            if (next >= kSpecial) { p += 1; break; }
            row = next;
            next = trans[row + byteClass[b2]];
            if (next >= kSpecial) { p += 2; break; }
            row = next;
            next = trans[row + byteClass[b3]];
            if (next >= kSpecial) { p += 3; break; }
            row = next;
            p += 4;
        }
        if (p >= n) break;
        size_t len;
        int cls;
        const unsigned char b = s[p];
        if (b < 0x81) {
            cls = byteClass[b];
            len = 1;
        } else {
            cls = prog.ClassAt(s, p, n, len);
        }
        uint32_t next = trans[row + static_cast<uint32_t>(cls)];
        if (next < kSpecial) {
            row = next;
            p += len;
            continue;
        }
        if (next == detail::Dfa::kUnknown) {
            const size_t state = row / classes;
            const int absorb = successor(d.states[state], cls, d.list);
            const int id = d.list.empty() ? -1 : intern(absorb);
            if (id == -2) {
                d.failed = true;
                return -2;
            }
            if (id < 0) {
                next = detail::Dfa::kDead;
            } else {
                next = static_cast<uint32_t>(static_cast<size_t>(id) * classes);
                if (d.isMatch[static_cast<size_t>(id)] || (usePrefix && id == d.start) ||
                    d.accel[static_cast<size_t>(id)].ok) {
                    next |= kSpecial;
                }
            }
            d.trans[row + static_cast<uint32_t>(cls)] = next;
            trans = d.trans.data();
        }
        if (next == detail::Dfa::kDead) break;
        row = next & ~kSpecial;
        p += len;
        const size_t state = row / classes;
        if (d.isMatch[state]) lastEnd = static_cast<long long>(p);
        if (usePrefix && row == startRow) {
            p = NextCandidate(s, n, p);
            if (p == kNpos) break;
        } else if (d.accel[state].ok) {
            accelerate(d.accel[state]);
        }
    }
    return lastEnd;
}

}  // namespace sorvix::regex
