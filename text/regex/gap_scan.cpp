// Lazy gap scans: from a position inside a lazy loop "X*?", the first
// place where the loop's exit could begin or the loop must stop. Every
// position before it only passes through the loop, so the straight attempt
// and the backtracker jump there in one scan. Guarantees: the cost is the
// distance scanned (a fast gap uses the exit's literal finder and the
// stopping bytes, found in one pass); the scan never passes a place where
// the exit could begin, so no match is skipped.
#include "text/regex/regex.h"

#include <algorithm>

#include "text/regex/search_state.h"

namespace sorvix::regex {

using detail::kNpos;

size_t Regex::GapStop(const Gap& g, const unsigned char* s, size_t n, size_t p, size_t end, GapMemo* memo,
                      bool* exitHit, size_t* scanned) const {
    if (exitHit) *exitHit = false;
    const size_t p0 = p;
    if (g.fast) {
        // The loop cannot pass a blocking byte; those are below 0x40, so
        // never trail bytes, and where one is found a character begins. One
        // pass looks for both, so the cost is the distance to the stop.
        // An earlier search from at or before p saw neither an exit nor a
        // blocking byte up to memo->clearTo: carry on from there.
        size_t lo = p;
        if (memo && p >= memo->clearFrom && p < memo->clearTo) lo = std::min(memo->clearTo, end);
        size_t r = end;
        if (g.block[0] >= 0 && lo < end && (s[lo] == g.block[0] || s[lo] == g.block[1])) {
            // Stopped at once (a reformatted field: the line ends where the
            // gap begins), where the vector scan's setup would cost more
            // than the scan. A stopping byte is a whole character; the
            // exit's literal is looked for there first, as the scan does.
            r = lo;
            if (exitHit) *exitHit = lo + g.exit.Size() <= n && g.exit.MatchesAt(s + lo);
        } else if (g.block[0] >= 0) {
            r = g.exit.FindOrStop(s, n, lo, end, p, exitHit);
        } else if (lo < end) {
            // Nothing stops the loop: the widest literal scan serves.
            r = std::min(end, g.exit.Find(s, n, lo, end - 1, p));
            if (exitHit) *exitHit = r < end;
        }
        // Nothing stops the loop or begins the exit in [p, r): later
        // searches from inside that span go straight to r.
        if (memo) {
            if (p >= memo->clearFrom && p <= memo->clearTo) {
                memo->clearTo = std::max(memo->clearTo, r);
            } else {
                memo->clearFrom = p;
                memo->clearTo = r;
            }
        }
        if (scanned) *scanned = r > lo ? r - lo : 0;
        return r;
    }
    const Program& prog = program_;
    while (p < end) {
        unsigned char b = s[p];
        if (b < 0x81) {
            if (g.stopByte[b]) break;
            ++p;
            continue;
        }
        size_t len;
        if (g.stopClass[prog.ClassAt(s, p, n, len)]) break;
        p += len;
    }
    if (scanned) *scanned = p - p0;
    return p;
}

bool Regex::OpeningBlockedAt(const unsigned char* s, size_t n, size_t c) const {
    // Nothing but saves lies between the prefix and the gap, so the gap
    // begins at p. The loop cannot take the stopping byte there, so the
    // only way on is the exit, which must begin with its literal at p. A
    // stopping byte is below 0x40: a whole character, never a trail byte.
    const Gap& g = gaps_[static_cast<size_t>(openingGap_)];
    const size_t p = c + prefixFinder_.Size();
    if (p >= n || (s[p] != g.block[0] && s[p] != g.block[1])) return false;
    return !(p + g.exit.Size() <= n && g.exit.MatchesAt(s + p));
}

size_t Regex::SkipClosedOpenings(State& st, const unsigned char* s, size_t n, size_t c) const {
    // A match from c' passes its opening gap from c' + L to a place q where
    // the exit's literal occurs, over no stopping byte. q is at or after
    // the first occurrence E of the literal from c' + L on; so when a
    // stopping byte lies in [c' + L, E), c' cannot match. E is the same for
    // every c' with c' + L <= E: it is found once, and the span before it
    // known free of stopping bytes is remembered, so each byte is looked
    // at once per E and E only moves forward.
    const Gap& g = gaps_[static_cast<size_t>(openingGap_)];
    const size_t len = prefixFinder_.Size();
    const size_t from = c + len;  // the prefix is ASCII: a boundary
    if (st.openingExitAt == State::kUnscanned || st.openingExitAt < from) {
        st.openingExitAt = g.exit.Find(s, n, from);
        st.openingClearFrom = st.openingExitAt;
    }
    const size_t exitAt = st.openingExitAt;
    if (exitAt == kNpos) return kNpos;
    // The last stopping byte before E (stopping bytes are below 0x40, never
    // trail bytes, so a byte-wise look is exact).
    size_t p = std::min(st.openingClearFrom, exitAt);
    size_t stop = kNpos;
    while (p > from) {
        --p;
        if (s[p] == g.block[0] || s[p] == g.block[1]) {
            stop = p;
            break;
        }
    }
    st.openingClearFrom = stop == kNpos ? std::min(st.openingClearFrom, from) : stop + 1;
    if (stop == kNpos) return c;
    // Every candidate c' with c' + L <= stop fails; c is a boundary below
    // the first one left.
    return prefixFinder_.Find(s, n, std::max(c, stop + 1 - std::min(stop + 1, len)), LiteralFinder::kNpos, c);
}

}  // namespace sorvix::regex
