#include "nes/textmerge.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace nes {

namespace {

// Past these a comparison would take too long on the window's thread; such files don't merge.
constexpr size_t kMergeLines = 50000;
constexpr int kMaxEdits = 4000;

struct Lines {
    std::vector<std::string> text;  // each with its line end, as in the file
    std::vector<int> key;           // the line without its end, as a number shared by equal lines
};

Lines splitLines(const std::string& s, std::unordered_map<std::string, int>& ids) {
    Lines out;
    for (size_t at = 0; at < s.size();) {
        const size_t nl = s.find('\n', at);
        const size_t end = nl == std::string::npos ? s.size() : nl + 1;
        out.text.push_back(s.substr(at, end - at));
        size_t keyEnd = nl == std::string::npos ? s.size() : nl;
        if (keyEnd > at && s[keyEnd - 1] == '\r') --keyEnd;
        const auto it = ids.emplace(s.substr(at, keyEnd - at), (int)ids.size()).first;
        out.key.push_back(it->second);
        at = end;
    }
    return out;
}

// For each line of a, the line of b it stays as (-1 where b dropped or changed it), by the shortest
// edit script (Myers). False when the two differ in more than kMaxEdits lines.
bool matchLines(const std::vector<int>& a, const std::vector<int>& b, std::vector<int>& match) {
    const int n = (int)a.size(), m = (int)b.size();
    match.assign((size_t)n, -1);
    int pre = 0;
    while (pre < n && pre < m && a[pre] == b[pre]) {
        match[pre] = pre;
        ++pre;
    }
    int suf = 0;
    while (suf < n - pre && suf < m - pre && a[n - 1 - suf] == b[m - 1 - suf]) {
        match[n - 1 - suf] = m - 1 - suf;
        ++suf;
    }
    const int N = n - pre - suf, M = m - pre - suf;
    if (N == 0 || M == 0) return true;
    const int* A = a.data() + pre;
    const int* B = b.data() + pre;
    const int limit = std::min(N + M, kMaxEdits);
    const int offset = limit + 1;
    std::vector<int> v((size_t)(2 * limit + 3), 0);
    std::vector<std::vector<int>> trace;  // v over -d..d as each step d began
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                    : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < N && y < M && A[x] == B[y]) ++x, ++y;
            v[offset + k] = x;
            if (x >= N && y >= M) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;
    int x = N, y = M;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& was = trace[(size_t)d];
        auto at = [&](int k) { return was[(size_t)(k + d)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int prevK = down ? k + 1 : k - 1;
        const int prevX = at(prevK);
        const int startX = down ? prevX : prevX + 1;
        while (x > startX) {
            --x, --y;
            match[(size_t)(pre + x)] = pre + y;
        }
        x = prevX;
        y = prevX - prevK;
    }
    while (x > 0 && y > 0) {
        --x, --y;
        match[(size_t)(pre + x)] = pre + y;
    }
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

TextMerge mergeText(const std::string& base, const std::string& ours, const std::string& theirs) {
    TextMerge r;
    std::unordered_map<std::string, int> ids;
    const Lines o = splitLines(base, ids), a = splitLines(ours, ids), b = splitLines(theirs, ids);
    if (o.key.size() > kMergeLines || a.key.size() > kMergeLines || b.key.size() > kMergeLines) return r;
    std::vector<int> ma, mb;
    if (!matchLines(o.key, a.key, ma) || !matchLines(o.key, b.key, mb)) return r;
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

}  // namespace nes
