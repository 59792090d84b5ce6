#include "nes/textmerge.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nes {

namespace {

size_t lineCount(const std::string& s) {
    const size_t ends = (size_t)std::count(s.begin(), s.end(), '\n');
    return ends + (s.empty() || s.back() == '\n' ? 0 : 1);
}

struct Lines {
    std::vector<std::string_view> text;  // each with its line end, as in the file
    std::vector<int> key;                // the line without its end, as a number shared by equal lines
};

// Views into s: the caller keeps s (and the other files, whose lines ids holds) alive.
Lines splitLines(const std::string& s, std::unordered_map<std::string_view, int>& ids) {
    Lines out;
    const size_t n = lineCount(s);
    out.text.reserve(n);
    out.key.reserve(n);
    const std::string_view all(s);
    for (size_t at = 0; at < all.size();) {
        const size_t nl = all.find('\n', at);
        const size_t end = nl == std::string_view::npos ? all.size() : nl + 1;
        out.text.push_back(all.substr(at, end - at));
        size_t keyEnd = nl == std::string_view::npos ? all.size() : nl;
        if (keyEnd > at && all[keyEnd - 1] == '\r') --keyEnd;
        out.key.push_back(ids.emplace(all.substr(at, keyEnd - at), (int)ids.size()).first->second);
        at = end;
    }
    return out;
}

// The length of the shortest edit script (lines removed plus lines added) that makes b[0, m) of
// a[0, n), by Myers' greedy walk, or -1 when it is over limit. Memory: twice the smaller of n + m
// and limit.
int editLength(const int* a, int n, const int* b, int m, int limit, std::vector<int>& v) {
    const int most = std::min(n + m, limit);
    const int offset = most + 1;
    v.assign((size_t)(2 * most + 3), 0);
    for (int d = 0; d <= most; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                    : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) return d;
        }
    }
    return -1;
}

// A point (x, y) an edit script of the shortest length passes through, near its middle: walked
// from both ends at once until the walks meet (Myers' linear-space refinement). a and b have
// neither their first nor their last line in common. (n, 0) when they have no line in common.
void middlePoint(const int* a, int n, const int* b, int m, int& sx, int& sy, std::vector<int>& v1,
                 std::vector<int>& v2) {
    const int maxD = (n + m + 1) / 2;
    const int offset = maxD, length = 2 * maxD + 2;
    v1.assign((size_t)length, -1);
    v2.assign((size_t)length, -1);
    v1[(size_t)offset + 1] = 0;
    v2[(size_t)offset + 1] = 0;
    const int delta = n - m;
    // With an odd delta the forward walk meets the reverse one; with an even one, the reverse walk.
    const bool front = delta % 2 != 0;
    // Diagonals that ran off the edit graph's right or bottom edge are not walked again.
    int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (int d = 0; d < maxD; ++d) {
        for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            const int k1o = offset + k1;
            int x1 = (k1 == -d || (k1 != d && v1[k1o - 1] < v1[k1o + 1])) ? v1[k1o + 1] : v1[k1o - 1] + 1;
            int y1 = x1 - k1;
            while (x1 < n && y1 < m && a[x1] == b[y1]) ++x1, ++y1;
            v1[k1o] = x1;
            if (x1 > n) {
                k1end += 2;
            } else if (y1 > m) {
                k1start += 2;
            } else if (front) {
                const int k2o = offset + delta - k1;
                if (k2o >= 0 && k2o < length && v2[k2o] != -1 && x1 >= n - v2[k2o]) {
                    sx = x1;
                    sy = y1;
                    return;
                }
            }
        }
        for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            const int k2o = offset + k2;
            int x2 = (k2 == -d || (k2 != d && v2[k2o - 1] < v2[k2o + 1])) ? v2[k2o + 1] : v2[k2o - 1] + 1;
            int y2 = x2 - k2;
            while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) ++x2, ++y2;
            v2[k2o] = x2;
            if (x2 > n) {
                k2end += 2;
            } else if (y2 > m) {
                k2start += 2;
            } else if (!front) {
                const int k1o = offset + delta - k2;
                if (k1o >= 0 && k1o < length && v1[k1o] != -1) {
                    const int x1 = v1[k1o], y1 = offset + x1 - k1o;
                    if (x1 >= n - x2) {
                        sx = x1;
                        sy = y1;
                        return;
                    }
                }
            }
        }
    }
    sx = n;
    sy = 0;
}

// Matches a[a0, a1) with b[b0, b1): match[i] is the line of b that a's line i stays as, left -1
// where b dropped or changed it. Each half of the middle point's split has at most half the
// edits, so the recursion is as deep as the log of their number.
void matchRange(const std::vector<int>& a, int a0, int a1, const std::vector<int>& b, int b0, int b1,
                std::vector<int>& match, std::vector<int>& v1, std::vector<int>& v2) {
    while (a0 < a1 && b0 < b1 && a[(size_t)a0] == b[(size_t)b0]) match[(size_t)a0++] = b0++;
    while (a0 < a1 && b0 < b1 && a[(size_t)a1 - 1] == b[(size_t)b1 - 1]) match[(size_t)--a1] = --b1;
    if (a0 == a1 || b0 == b1) return;
    int x = 0, y = 0;
    middlePoint(a.data() + a0, a1 - a0, b.data() + b0, b1 - b0, x, y, v1, v2);
    // A split at either end would be the same range again: take the lines as all changed instead.
    if ((x == 0 && y == 0) || (x == a1 - a0 && y == b1 - b0)) return;
    matchRange(a, a0, a0 + x, b, b0, b0 + y, match, v1, v2);
    matchRange(a, a0 + x, a1, b, b0 + y, b1, match, v1, v2);
}

// For each line of a, the line of b it stays as (-1 where b dropped or changed it), by a shortest
// edit script. False when the two differ in more than kMergeEdits lines.
bool matchLines(const std::vector<int>& a, const std::vector<int>& b, std::vector<int>& match) {
    const int n = (int)a.size(), m = (int)b.size();
    match.assign((size_t)n, -1);
    std::vector<int> v1, v2;
    if (editLength(a.data(), n, b.data(), m, kMergeEdits, v1) < 0) return false;
    matchRange(a, 0, n, b, 0, m, match, v1, v2);
    return true;
}

bool sameKeys(const Lines& a, int a0, int a1, const Lines& b, int b0, int b1) {
    if (a1 - a0 != b1 - b0) return false;
    return std::equal(a.key.begin() + a0, a.key.begin() + a1, b.key.begin() + b0);
}

void append(std::string& out, const Lines& from, int begin, int end) {
    for (int i = begin; i < end; ++i) {
        // A last line without its end gets one when more follows.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += from.text[(size_t)i];
    }
}

}  // namespace

bool tooLargeToMerge(const std::string& text) { return lineCount(text) > kMergeLines; }

TextMerge mergeText(const std::string& base, const std::string& ours, const std::string& theirs) {
    TextMerge r;
    // Counted before anything is held per line: a file of many millions of short lines is refused
    // in the time it takes to read it once.
    if (tooLargeToMerge(base) || tooLargeToMerge(ours) || tooLargeToMerge(theirs)) {
        r.tooLarge = true;
        return r;
    }
    std::unordered_map<std::string_view, int> ids;
    const Lines o = splitLines(base, ids), a = splitLines(ours, ids), b = splitLines(theirs, ids);
    std::vector<int> ma, mb;
    if (!matchLines(o.key, a.key, ma) || !matchLines(o.key, b.key, mb)) {
        r.tooDifferent = true;
        return r;
    }
    const int no = (int)o.key.size(), na = (int)a.key.size(), nb = (int)b.key.size();
    int io = 0, ia = 0, ib = 0;
    for (;;) {
        // Lines both sides kept, in a row.
        int j = 0;
        while (io + j < no && ma[(size_t)(io + j)] == ia + j && mb[(size_t)(io + j)] == ib + j) ++j;
        if (j > 0) {
            append(r.text, a, ia, ia + j);
            io += j, ia += j, ib += j;
            continue;
        }
        // Up to the next base line both kept, the sides changed something.
        int eo = io;
        while (eo < no && (ma[(size_t)eo] < 0 || mb[(size_t)eo] < 0)) ++eo;
        const int ea = eo < no ? ma[(size_t)eo] : na, eb = eo < no ? mb[(size_t)eo] : nb;
        if (eo == io && ea == ia && eb == ib) break;  // all three at their ends
        if (sameKeys(o, io, eo, a, ia, ea))
            append(r.text, b, ib, eb);  // only theirs changed it
        else if (sameKeys(o, io, eo, b, ib, eb) || sameKeys(a, ia, ea, b, ib, eb))
            append(r.text, a, ia, ea);  // only ours did, or both alike
        else {
            r.text.clear();
            r.conflictLine = ia + 1;
            return r;
        }
        io = eo, ia = ea, ib = eb;
    }
    r.clean = true;
    return r;
}

int lineEdits(const std::string& a, const std::string& b) {
    if (tooLargeToMerge(a) || tooLargeToMerge(b)) return -1;
    std::unordered_map<std::string_view, int> ids;
    const Lines la = splitLines(a, ids), lb = splitLines(b, ids);
    std::vector<int> v;
    return editLength(la.key.data(), (int)la.key.size(), lb.key.data(), (int)lb.key.size(), kMergeEdits, v);
}

}  // namespace nes
