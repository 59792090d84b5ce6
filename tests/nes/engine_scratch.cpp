// A check that no routine of the games' engine (and the shipped modules) loses a scratch byte it
// counts on across a call. Reading misses these, and a play test finds one only where it plays.
//
// What it reads: the sources as ca65 assembles them, from the roots given (main.s, each module's
// module.s), .include'd files spliced in; macros are expanded where they are invoked (their .local
// labels made unique; like ca65, a .local label starts a new scope for @ labels).
// The scratch bytes: the engine header's RAM list entry whose description begins "scratch" (its
// names; "a..b" takes the zero page's names from a to b in declaration order; each name's .res
// size gives its bytes: ptr is ptr and ptr+1).
//
// Conditional assembly: an .if whose condition is known (a configuration's Game Options, the
// engine's own symbols worked out from them, a macro's arguments) assembles what ca65 would; one
// whose condition isn't known (it names a symbol of the generated files) may assemble any branch,
// so the flow goes into each of them (and past an .if without .else): the safe over-approximation.
// The sources are read once per configuration and the findings put together. A .repeat's body runs
// twice (a second round reads what the first left), once or not at all, as its count says.
//
// How it follows the code: a flow graph of the instructions.
// - Branches: both sides. jmp to a label: the flow goes on there; into another routine it is a
//   tail call, whose writes and reads count as the caller's and whose return is the caller's.
// - jsr: the callee writes what it and everything it calls or jumps to may change by its return
//   (a fixed point over the call graph; a byte it saves on the stack, lda tmp3 / pha, and puts
//   back, pla / sta tmp3, it doesn't change: its pushes and pulls are taken to pair up); the flow
//   goes on after the call.
// - What can't be followed counts as writing every scratch byte: a jsr or jmp to a label outside
//   these sources (the module hooks' dispatchers in the generated modules.s, the FamiStudio
//   engine), jmp (ptr), and an rts after pushes (the RTS trick: an address pushed, then rts),
//   unless a note in the sources says otherwise (below).
// - Reads: loads, compares, adc / sbc / and / ora / eor, bit, and read-modify-writes (inc, dec,
//   shifts); (zp),y and (zp,x) read both bytes of the pointer. An indexed access (tmp, x) reads
//   every byte of the name; an indexed write replaces none of them.
// A fault: along some path a routine writes a scratch byte (itself, or a callee that returns it,
// below), calls a routine that may write it, and then reads it before writing it again: itself,
// or in a routine it calls or jumps to on the way, before that one writes it. (A byte it received
// from its caller is its caller's: that call is checked where the caller wrote it.)
// An interrupt handler (the VECTORS segment's NMI and IRQ) writes no scratch byte at all: it runs
// between any two instructions.
//
// Notes, in comments, as "(scratch: ...)" or "scratch: ..." up to the comment's end:
// - "scratch: R1, R2 may write B1, B2" (or "... may write nothing"), anywhere: what routines that
//   can't be followed may write (a module hook as MODULES.txt allows it, the FamiStudio engine);
// - "scratch: returns B1, B2" on a routine's label line or the comment lines right above it: its
//   result, which its callers read after calling it;
// - "scratch: B1, B2 <why>" on a call's line or the comment lines right above it: reading those
//   bytes after this call is right, for the reason given (a note that excuses nothing is a fault
//   of its own, so notes stay true);
// - "scratch: jumps through T" on an rts after pushes: the address pushed comes from table T
//   (.word entries, each less 1), so the rts is a tail jump into one of T's routines.
//
// Sections: Text and numbers; The program as read; Expressions; Reading the sources; Control
// flow; The check; Entry points.
#include "tests/nes/engine_scratch.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace scratch {

std::string Fault::text() const {
    return file + ":" + std::to_string(line) + ": " + routine + " keeps " + byte + " across jsr " + callee +
           ", which may write it, and reads it at " + readFile + ":" + std::to_string(readLine) +
           (readVia.empty() ? "" : " (in " + readVia + ")");
}

namespace {

// ---- Text and numbers

using Mask = uint64_t;  // a bit per scratch byte

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier at s[i] (none: empty), i moved past it.
std::string identAt(const std::string& s, size_t& i) {
    if (i >= s.size() || !identStart(s[i])) return "";
    const size_t a = i;
    while (i < s.size() && identChar(s[i])) ++i;
    return s.substr(a, i - a);
}

// Splits at commas outside parentheses and quotes.
std::vector<std::string> splitTop(const std::string& s) {
    std::vector<std::string> out;
    int depth = 0;
    bool quote = false;
    std::string cur;
    for (char c : s) {
        if (c == '"') quote = !quote;
        if (!quote && c == '(') ++depth;
        if (!quote && c == ')') --depth;
        if (!quote && depth == 0 && c == ',') {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
    return out;
}

bool parseNumber(const std::string& t, long& v) {
    const std::string s = trim(t);
    if (s.empty()) return false;
    int base = 10;
    size_t i = 0;
    if (s[0] == '$') base = 16, i = 1;
    else if (s[0] == '%') base = 2, i = 1;
    if (i >= s.size()) return false;
    v = 0;
    for (; i < s.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        if (d >= base) return false;
        v = v * base + d;
        if (v > 0xFFFFFF) return false;
    }
    return true;
}

const std::set<std::string> kMnemonics = {
    "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "brk", "bvc", "bvs", "clc",
    "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp",
    "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol", "ror", "rti",
    "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya"};
const std::set<std::string> kReads = {"lda", "ldx", "ldy", "adc", "sbc", "and", "ora", "eor", "cmp", "cpx", "cpy", "bit"};
const std::set<std::string> kWrites = {"sta", "stx", "sty"};
const std::set<std::string> kReadWrites = {"asl", "lsr", "rol", "ror", "inc", "dec"};
const std::set<std::string> kBranches = {"bcc", "bcs", "beq", "bmi", "bne", "bpl", "bvc", "bvs"};
const std::set<std::string> kData = {".byte", ".byt", ".word", ".addr", ".dbyt", ".res", ".incbin", ".lobytes",
                                     ".hibytes", ".asciiz", ".faraddr", ".dword", ".bankbytes"};

// ---- The program as read

struct Place {
    std::string file;
    int line = 0;
};

using Path = std::vector<std::pair<int, int>>;  // the conditional blocks and branches a line is in

struct Insn {
    Place at;
    std::string mnem, operand;
    std::vector<std::string> notes;  // "scratch:" notes on its line or right above it
    int routine = -1;
    int scope = 0;
    int pos = 0;
    Path path;
    bool pushesBefore = false;  // an rts after pushes (the RTS trick)
    // The flow.
    std::vector<int> next;  // the fall-through
    std::vector<int> succ;  // where it goes on in its routine (not into a jsr's callee)
    bool call = false;
    std::vector<int> callee;  // a jsr's target
    std::string target;
    bool unknown = false;  // a call or tail jump that can't be followed
    Mask unknownWrites = 0;
    // Its own accesses.
    Mask use = 0, def = 0, mayDef = 0;
    Mask restore = 0;  // pla, sta tmp3: the value its routine saved (lda tmp3, pha) comes back
};

struct Item {
    enum Kind { kInsn, kLabel, kCond, kData } kind;
    int index;
};

struct Cond {
    std::vector<std::vector<Item>> branches;
    bool hasElse = false;
};

struct Label {
    std::string key, name;
    bool unnamed = false;
    Place at;
    Path path;
    int pos = 0;
    std::vector<std::string> notes;
    std::vector<int> fallin;  // the instructions control reaches there
};

struct Line {
    std::string code, comment;
    Place at;
};

struct Macro {
    std::vector<std::string> params;
    std::vector<Line> body;
};

// The "scratch:" part of a comment ("" when it has none).
std::string noteText(const std::string& comment) {
    const size_t k = comment.find("scratch:");
    if (k == std::string::npos) return "";
    std::string t = comment.substr(k + 8);
    if (k > 0 && comment[k - 1] == '(') {
        const size_t close = t.find(')');
        if (close != std::string::npos) t = t.substr(0, close);
    }
    return trim(t);
}

// ---- Expressions

// A value at assembly time: known, or not (a symbol of the generated files, a label).
using Value = std::optional<long>;

// ca65's expressions, as far as the engine's conditions use them; anything else is unknown.
// Precedence, lowest first: ! (.not), || (.or), && (.and, .xor), comparisons, + - |, * / .mod & ^
// << >>, unary - + ~ < > ^.
class Expr {
  public:
    using Lookup = std::function<Value(const std::string&)>;
    Expr(const std::string& text, Lookup lookup) : s_(text), lookup_(std::move(lookup)) {}

    Value eval() {
        const Value v = notExpr();
        skip();
        if (bad_ || i_ != s_.size()) return std::nullopt;
        return v;
    }

  private:
    std::string s_;
    size_t i_ = 0;
    bool bad_ = false;
    Lookup lookup_;

    void skip() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool take(const char* op) {
        skip();
        const size_t n = std::strlen(op);
        if (s_.compare(i_, n, op) != 0) return false;
        if (op[0] == '.' && i_ + n < s_.size() && identChar(s_[i_ + n])) return false;
        // "<" isn't "<<", "<=" or "<>"; "&" isn't "&&"; "|" isn't "||"; "!" isn't "!=".
        if (n == 1 && i_ + 1 < s_.size()) {
            const char c = s_[i_ + 1];
            if ((op[0] == '<' && (c == '<' || c == '=' || c == '>')) || (op[0] == '>' && (c == '>' || c == '=')) ||
                (op[0] == '&' && c == '&') || (op[0] == '|' && c == '|'))
                return false;
        }
        i_ += n;
        return true;
    }
    static Value both(const Value& a, const Value& b, long (*f)(long, long)) {
        if (!a || !b) return std::nullopt;
        return f(*a, *b);
    }

    Value notExpr() {
        if (take("!") || take(".not")) {
            const Value v = notExpr();
            return v ? Value(*v == 0) : std::nullopt;
        }
        return orExpr();
    }
    Value orExpr() {
        Value v = andExpr();
        while (take("||") || take(".or")) {
            const Value w = andExpr();
            if ((v && *v) || (w && *w)) v = 1;
            else v = v && w ? Value(0) : std::nullopt;
        }
        return v;
    }
    Value andExpr() {
        Value v = cmpExpr();
        for (;;) {
            if (take("&&") || take(".and")) {
                const Value w = cmpExpr();
                if ((v && !*v) || (w && !*w)) v = 0;
                else v = v && w ? Value(1) : std::nullopt;
            } else if (take(".xor")) {
                v = both(v, cmpExpr(), [](long a, long b) -> long { return (a != 0) != (b != 0); });
            } else {
                return v;
            }
        }
    }
    Value cmpExpr() {
        Value v = addExpr();
        for (;;) {
            if (take("<>")) v = both(v, addExpr(), [](long a, long b) -> long { return a != b; });
            else if (take("<=")) v = both(v, addExpr(), [](long a, long b) -> long { return a <= b; });
            else if (take(">=")) v = both(v, addExpr(), [](long a, long b) -> long { return a >= b; });
            else if (take("=")) v = both(v, addExpr(), [](long a, long b) -> long { return a == b; });
            else if (take("<")) v = both(v, addExpr(), [](long a, long b) -> long { return a < b; });
            else if (take(">")) v = both(v, addExpr(), [](long a, long b) -> long { return a > b; });
            else return v;
        }
    }
    Value addExpr() {
        Value v = mulExpr();
        for (;;) {
            if (take("+")) v = both(v, mulExpr(), [](long a, long b) -> long { return a + b; });
            else if (take("-")) v = both(v, mulExpr(), [](long a, long b) -> long { return a - b; });
            else if (take("|")) v = both(v, mulExpr(), [](long a, long b) -> long { return a | b; });
            else return v;
        }
    }
    Value mulExpr() {
        Value v = unary();
        for (;;) {
            if (take("*")) {
                const Value w = unary();
                v = (v && !*v) || (w && !*w) ? Value(0) : both(v, w, [](long a, long b) -> long { return a * b; });
            } else if (take("/") || take(".mod")) {
                const bool mod = s_[i_ - 1] == 'd';
                const Value w = unary();
                v = w && *w ? both(v, w, mod ? [](long a, long b) -> long { return a % b; }
                                             : [](long a, long b) -> long { return a / b; })
                            : std::nullopt;
            } else if (take("&")) v = both(v, unary(), [](long a, long b) -> long { return a & b; });
            else if (take("^")) v = both(v, unary(), [](long a, long b) -> long { return a ^ b; });
            else if (take("<<")) v = both(v, unary(), [](long a, long b) -> long { return a << (b & 31); });
            else if (take(">>")) v = both(v, unary(), [](long a, long b) -> long { return a >> (b & 31); });
            else return v;
        }
    }
    Value unary() {
        if (take("-")) return both(0, unary(), [](long, long b) -> long { return -b; });
        if (take("+")) return unary();
        if (take("~")) return both(0, unary(), [](long, long b) -> long { return ~b; });
        if (take("<")) return both(0, unary(), [](long, long b) -> long { return b & 0xFF; });
        if (take(">")) return both(0, unary(), [](long, long b) -> long { return (b >> 8) & 0xFF; });
        if (take("^")) return both(0, unary(), [](long, long b) -> long { return (b >> 16) & 0xFF; });
        if (take("!")) {
            const Value v = unary();
            return v ? Value(*v == 0) : std::nullopt;
        }
        return primary();
    }
    Value primary() {
        skip();
        if (take("(")) {
            const Value v = notExpr();
            if (!take(")")) bad_ = true;
            return v;
        }
        if (i_ >= s_.size()) {
            bad_ = true;
            return std::nullopt;
        }
        if (s_[i_] == '$' || s_[i_] == '%' || std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            size_t e = i_ + 1;
            while (e < s_.size() && std::isalnum(static_cast<unsigned char>(s_[e]))) ++e;
            long v;
            const bool ok = parseNumber(s_.substr(i_, e - i_), v);
            i_ = e;
            if (!ok) bad_ = true;
            return ok ? Value(v) : std::nullopt;
        }
        if (identStart(s_[i_])) return lookup_(identAt(s_, i_));
        bad_ = true;  // .defined, .sizeof, '*', ...: not read here
        return std::nullopt;
    }
};

// ---- Reading the sources

class Program {
  public:
    Program(const std::map<std::string, std::string>& files, const Config& config) : files_(files) {
        for (const auto& c : config) {
            Sym s;
            s.defined = c.second == kUndefined ? 0 : 1;
            if (c.second != kUndefined && c.second != kDefined) s.value = c.second;
            syms_[c.first] = s;
        }
    }

    std::string error;
    std::vector<Insn> insns;
    std::vector<Label> labels;
    std::vector<std::unique_ptr<Cond>> conds;
    std::vector<std::vector<Item>> roots;
    std::vector<std::string> routineNames;
    std::map<std::string, std::vector<std::string>> equates;
    std::map<std::string, long> sizes;
    std::vector<std::string> zeroPage;  // declared names, in order
    std::vector<std::string> comments;  // every comment, in order
    std::map<std::string, std::vector<std::string>> dataAfter;  // a label's data lines
    std::vector<std::string> vectors;

    void readRoot(const std::string& name) {
        roots.emplace_back();
        root_ = static_cast<int>(roots.size()) - 1;
        levels_.clear();
        include(name, 0);
        if (!levels_.empty() && error.empty()) error = name + ": an .if without .endif";
    }

  private:
    struct Sym {
        int defined = -1;  // 1 yes, 0 no, -1 not known
        Value value;
    };
    // An .if block being read: its branches so far. A branch whose condition is known is taken
    // or left out as ca65 would; a branch whose condition isn't known is one alternative of a Cond.
    struct Level {
        bool outerLive = true;  // the code around the block is assembled
        bool live = false;      // the branch being read may be assembled
        bool taken = false;     // a branch so far surely is (the rest are not)
        int cond = -1;          // the Cond of its alternatives (-1: none yet)
    };

    const std::map<std::string, std::string>& files_;
    std::map<std::string, Macro> macros_;
    std::map<std::string, Sym> syms_;
    std::set<std::string> localNames_;
    std::set<std::string> seenValue_;  // symbols given a value so far
    std::set<std::string> looked_;     // symbols looked at
    int root_ = 0;
    std::vector<Level> levels_;
    int scope_ = 0, pos_ = 0, routine_ = -1, expansions_ = 0, depth_ = 0;
    Place site_;
    std::vector<std::string> block_;  // the notes on the comment lines right above
    std::string segment_;
    std::vector<int> awaiting_;  // labels right before a data line
    bool afterData_ = false;

    void fail(const Place& at, const std::string& what) {
        if (error.empty()) error = at.file + ":" + std::to_string(at.line) + ": " + what;
    }

    bool live() const { return levels_.empty() || levels_.back().live; }
    bool certain() const {
        for (const Level& l : levels_)
            if (l.cond >= 0) return false;
        return true;
    }
    Path path() const {
        Path p;
        for (const Level& l : levels_)
            if (l.cond >= 0) p.push_back({l.cond, static_cast<int>(conds[l.cond]->branches.size()) - 1});
        return p;
    }
    std::vector<Item>& seq() {
        for (size_t k = levels_.size(); k-- > 0;)
            if (levels_[k].cond >= 0) return conds[levels_[k].cond]->branches.back();
        return roots[root_];
    }

    Value eval(const std::string& text) {
        return Expr(text, [this](const std::string& n) -> Value {
                   looked_.insert(n);
                   const auto s = syms_.find(n);
                   return s == syms_.end() ? std::nullopt : s->second.value;
               }).eval();
    }
    Value isDefined(const std::string& name) {
        looked_.insert(name);
        const auto s = syms_.find(name);
        if (s == syms_.end() || s->second.defined < 0) return std::nullopt;
        return s->second.defined;
    }

    void define(const std::string& name, const Value& v) {
        Sym& s = syms_[name];
        if (certain()) {
            s.defined = 1;
            s.value = v;
            seenValue_.insert(name);
            return;
        }
        // One alternative among others: the value when every one that defines it agrees (one
        // that leaves it undefined can't have it read in an .if).
        // A symbol looked at before it was first given a value (.ifndef LIVES) may come from the
        // generated files: its value isn't known.
        if (s.defined == 0) s.defined = -1;
        if (!seenValue_.count(name) && !looked_.count(name)) s.value = v;
        else if (!(s.value && v && *s.value == *v)) s.value.reset();
        seenValue_.insert(name);
    }

    // A branch of the innermost block starts; v: its condition (an .else's: true).
    void branch(const Value& v) {
        Level& l = levels_.back();
        if (!l.outerLive || l.taken || (v && !*v)) {
            l.live = false;
            return;
        }
        if (v && l.cond < 0) {  // surely assembled, and no alternative before it
            l.live = l.taken = true;
            return;
        }
        if (l.cond < 0) {
            conds.push_back(std::make_unique<Cond>());
            Level saved = l;
            saved.cond = static_cast<int>(conds.size()) - 1;
            levels_.pop_back();
            seq().push_back({Item::kCond, saved.cond});
            levels_.push_back(saved);
        }
        Level& m = levels_.back();
        m.live = true;
        Cond& c = *conds[m.cond];
        c.branches.emplace_back();
        if (v) {  // the last alternative: one of them is assembled
            m.taken = true;
            c.hasElse = true;
        }
    }

    void include(const std::string& name, int nesting) {
        const auto f = files_.find(name);
        if (f == files_.end()) return;  // generated (game_data.inc, modules.s) or the user's (music)
        if (nesting > 16) return fail({name, 0}, "includes nest too deep");
        std::vector<Line> lines;
        std::istringstream in(f->second);
        std::string raw;
        int n = 0;
        while (std::getline(in, raw)) {
            ++n;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            Line l;
            l.at = {name, n};
            bool quote = false;
            size_t cut = raw.size();
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '"') quote = !quote;
                if (raw[i] == '\'' && !quote && i + 2 < raw.size() && raw[i + 2] == '\'') i += 2;
                else if (raw[i] == ';' && !quote) {
                    cut = i;
                    break;
                }
            }
            l.code = raw.substr(0, cut);
            if (cut < raw.size()) l.comment = raw.substr(cut + 1);
            lines.push_back(l);
        }
        run(lines, nesting);
    }

    // The lines up to the end of a .macro or .repeat begun at lines[i] (i moves to its end).
    static std::vector<Line> body(const std::vector<Line>& lines, size_t& i, const char* open, const char* close) {
        std::vector<Line> out;
        int nest = 1;
        for (++i; i < lines.size(); ++i) {
            const std::string c = lower(trim(lines[i].code));
            size_t k = 0;
            while (k < c.size() && (c[k] == ':' || std::isspace(static_cast<unsigned char>(c[k])))) ++k;
            if (c.compare(k, std::strlen(open), open) == 0) ++nest;
            if (c.compare(k, std::strlen(close), close) == 0 && --nest == 0) break;
            out.push_back(lines[i]);
        }
        return out;
    }

    void run(const std::vector<Line>& lines, int nesting) {
        for (size_t i = 0; i < lines.size() && error.empty(); ++i) {
            const Line& l = lines[i];
            const std::string code = trim(l.code);
            if (code.empty()) {
                if (!live()) continue;
                if (!l.comment.empty()) comments.push_back(l.comment);
                if (l.comment.empty()) block_.clear();
                else if (!noteText(l.comment).empty()) block_.push_back(noteText(l.comment));
                continue;
            }
            // The directive or name after any labels.
            size_t p = 0;
            const std::string& s = l.code;
            std::vector<std::pair<std::string, bool>> found;  // name ("" unnamed), cheap
            for (;;) {
                while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
                if (p < s.size() && s[p] == ':' && (p + 1 >= s.size() || std::isspace(static_cast<unsigned char>(s[p + 1])))) {
                    found.push_back({"", false});
                    ++p;
                    continue;
                }
                size_t q = p;
                const bool cheap = q < s.size() && s[q] == '@';
                if (cheap) ++q;
                const std::string name = identAt(s, q);
                if (name.empty()) break;
                if (q < s.size() && s[q] == ':' && (q + 1 >= s.size() || !std::strchr("=:+-", s[q + 1]))) {  // ("beq :-" is none)
                    found.push_back({name, cheap});
                    p = q + 1;
                    continue;
                }
                break;
            }
            const std::string rest = trim(s.substr(p));
            size_t w = 0;
            std::string word;
            if (!rest.empty() && rest[0] == '.') {
                w = 1;
                word = "." + lower(identAt(rest, w));
            } else {
                word = identAt(rest, w);
            }
            const std::string args = trim(rest.substr(w));

            // Conditional assembly, read even where nothing is assembled (for its nesting).
            if (word.rfind(".if", 0) == 0) {
                Level lv;
                lv.outerLive = live();
                levels_.push_back(lv);
                if (!lv.outerLive) continue;
                Value v;
                if (word == ".if") v = eval(args);
                else if (word == ".ifdef" || word == ".ifndef") {
                    size_t k = 0;
                    v = isDefined(identAt(args, k));
                    if (v && word == ".ifndef") v = !*v;
                }
                branch(v);
                continue;
            }
            if (word == ".elseif" || word == ".else") {
                if (levels_.empty()) return fail(l.at, word + " without .if");
                branch(word == ".else" ? Value(1) : eval(args));
                continue;
            }
            if (word == ".endif") {
                if (levels_.empty()) return fail(l.at, ".endif without .if");
                levels_.pop_back();
                continue;
            }
            if (word == ".macro" || word == ".repeat") {
                const std::vector<Line> b = word == ".macro" ? body(lines, i, ".macro", ".endmacro")
                                                             : body(lines, i, ".repeat", ".endrepeat");
                if (!live()) continue;
                if (word == ".macro") {
                    size_t a = 0;
                    const std::string name = identAt(args, a);
                    Macro m;
                    for (const std::string& param : splitTop(args.substr(a)))
                        if (!param.empty()) m.params.push_back(param);
                    m.body = b;
                    macros_[name] = m;
                    continue;
                }
                for (const auto& f : found) addLabel(f.first, f.second, at(l), {});
                const Value count = eval(splitTop(args)[0]);
                if (count && *count <= 0) continue;
                // Twice (a second round reads what the first left), or once; not at all when the
                // count isn't known.
                const bool sure = count.has_value();
                if (!sure) {
                    levels_.push_back(Level{});
                    branch(std::nullopt);
                }
                run(b, nesting);
                if (!count || *count > 1) run(b, nesting);
                if (!sure) levels_.pop_back();
                continue;
            }
            if (!live()) continue;

            if (!l.comment.empty()) comments.push_back(l.comment);
            std::vector<std::string> notes = block_;
            block_.clear();
            if (!noteText(l.comment).empty()) notes.push_back(noteText(l.comment));
            for (const auto& f : found) addLabel(f.first, f.second, at(l), notes);
            if (rest.empty()) continue;
            if (word.empty()) return fail(l.at, "can't read \"" + rest + "\"");

            if (word == ".include") {
                const size_t a = args.find('"'), b = args.rfind('"');
                if (a != std::string::npos && b > a) include(args.substr(a + 1, b - a - 1), nesting + 1);
                continue;
            }
            if (word == ".segment") {
                const size_t a = args.find('"'), b = args.rfind('"');
                segment_ = a != std::string::npos && b > a ? args.substr(a + 1, b - a - 1) : args;
                seq().push_back({Item::kData, -1});  // code in another segment doesn't follow on
                awaiting_.clear();
                continue;
            }
            if (word == ".proc" || word == ".scope" || word == ".endproc" || word == ".endscope")
                return fail(l.at, word + " isn't read by this check: teach it scopes first");
            if (kData.count(word)) {
                addData(word, args);
                continue;
            }
            if (word[0] == '.') continue;  // .assert, .define, .import, .error, ...

            // name = value, name := value, name .set value.
            if (!args.empty() && (args.compare(0, 2, ":=") == 0 || (args[0] == '=' && args.compare(0, 2, "==") != 0))) {
                const std::string rhs = trim(args.substr(args[0] == ':' ? 2 : 1));
                equates[word].push_back(rhs);
                define(word, eval(rhs));
                continue;
            }
            if (lower(args).rfind(".set", 0) == 0) {
                define(word, eval(args.substr(4)));
                continue;
            }
            const std::string mnem = lower(word);
            if (kMnemonics.count(mnem)) {
                addInsn(mnem, args, at(l), notes);
                continue;
            }
            const auto m = macros_.find(word);
            if (m == macros_.end()) return fail(l.at, "\"" + word + "\" is neither an instruction nor a macro");
            expand(m->second, args, l.at, nesting);
        }
    }

    Place at(const Line& l) const { return depth_ > 0 ? site_ : l.at; }

    void expand(const Macro& m, const std::string& args, const Place& at, int nesting) {
        if (depth_ > 16) return fail(at, "macros nest too deep");
        const int id = ++expansions_;
        std::map<std::string, std::string> names;
        const std::vector<std::string> given = splitTop(args);
        for (size_t k = 0; k < m.params.size(); ++k) names[m.params[k]] = k < given.size() ? given[k] : "";
        std::vector<Line> lines;
        for (const Line& l : m.body) {
            const std::string c = trim(l.code);
            if (lower(c).rfind(".local", 0) == 0) {
                for (const std::string& n : splitTop(c.substr(6))) {
                    names[n] = n + "__local" + std::to_string(id);
                    localNames_.insert(names[n]);
                }
                continue;
            }
            lines.push_back(l);
        }
        for (Line& l : lines) {
            std::string out;
            const std::string& s = l.code;
            for (size_t k = 0; k < s.size();) {
                const bool after = k > 0 && (identChar(s[k - 1]) || s[k - 1] == '@' || s[k - 1] == '.');
                if (!after && identStart(s[k])) {
                    size_t e = k;
                    const std::string id2 = identAt(s, e);
                    const auto r = names.find(id2);
                    out += r != names.end() ? r->second : id2;
                    k = e;
                } else {
                    out += s[k++];
                }
            }
            l.code = out;
        }
        if (depth_++ == 0) site_ = at;
        run(lines, nesting);
        --depth_;
    }

    void addLabel(const std::string& name, bool cheap, const Place& at, const std::vector<std::string>& notes) {
        Label lb;
        lb.at = at;
        lb.path = path();
        lb.pos = pos_++;
        lb.notes = notes;
        lb.name = name;
        if (name.empty()) {
            lb.unnamed = true;
        } else if (cheap) {
            lb.key = "@" + name + "#" + std::to_string(scope_);
        } else {
            ++scope_;  // (a macro's .local label too, as in ca65)
            lb.key = name;
            define(name, std::nullopt);
            if (!localNames_.count(name)) {
                routine_ = static_cast<int>(routineNames.size());
                routineNames.push_back(name);
            }
            if (segment_ == "ZEROPAGE") zeroPage.push_back(name);
        }
        labels.push_back(lb);
        const int idx = static_cast<int>(labels.size()) - 1;
        seq().push_back({Item::kLabel, idx});
        if (afterData_) awaiting_.clear();
        afterData_ = false;
        awaiting_.push_back(idx);
    }

    void addData(const std::string& word, const std::string& args) {
        for (int idx : awaiting_) {
            if (labels[idx].name.empty()) continue;
            dataAfter[labels[idx].name].push_back(args);
            long n;
            if (word == ".res" && parseNumber(splitTop(args)[0], n)) sizes[labels[idx].name] = n;
        }
        if (segment_ == "VECTORS" && (word == ".word" || word == ".addr"))
            for (const std::string& v : splitTop(args)) vectors.push_back(v);
        seq().push_back({Item::kData, -1});
        afterData_ = true;
    }

    void addInsn(const std::string& mnem, const std::string& operand, const Place& at,
                 const std::vector<std::string>& notes) {
        Insn in;
        in.at = at;
        in.mnem = mnem;
        in.operand = operand;
        in.notes = notes;
        in.routine = routine_;
        in.scope = scope_;
        in.pos = pos_++;
        in.path = path();
        if (mnem == "rts") {
            // The RTS trick: pushes in the straight run of code before it, not pulled again.
            int pushed = 0;
            const std::vector<Item>& sq = seq();
            for (size_t k = sq.size(); k-- > 0;) {
                if (sq[k].kind != Item::kInsn) break;
                const std::string& m2 = insns[sq[k].index].mnem;
                if (m2 == "pha" || m2 == "php") ++pushed;
                if (m2 == "pla" || m2 == "plp") --pushed;
                if (kBranches.count(m2) || m2 == "jmp" || m2 == "rts" || m2 == "rti") break;
            }
            in.pushesBefore = pushed > 0;
        }
        insns.push_back(in);
        seq().push_back({Item::kInsn, static_cast<int>(insns.size()) - 1});
        awaiting_.clear();
    }
};

// ---- Control flow

// Control's way into each position of a sequence; `follow` is where it goes at the end.
std::vector<int> link(Program& pg, std::vector<Item>& sq, const std::vector<int>& follow) {
    std::vector<int> cur = follow;
    for (size_t k = sq.size(); k-- > 0;) {
        const Item& it = sq[k];
        if (it.kind == Item::kInsn) {
            pg.insns[it.index].next = cur;
            cur = {it.index};
        } else if (it.kind == Item::kLabel) {
            std::vector<int>& f = pg.labels[it.index].fallin;
            f.insert(f.end(), cur.begin(), cur.end());
        } else if (it.kind == Item::kData) {
            cur.clear();
        } else {
            Cond& c = *pg.conds[it.index];
            std::vector<int> in;
            for (std::vector<Item>& b : c.branches) {
                const std::vector<int> got = link(pg, b, cur);
                in.insert(in.end(), got.begin(), got.end());
            }
            if (!c.hasElse) in.insert(in.end(), cur.begin(), cur.end());
            std::sort(in.begin(), in.end());
            in.erase(std::unique(in.begin(), in.end()), in.end());
            cur = in;
        }
    }
    return cur;
}

void addAll(std::vector<int>& to, const std::vector<int>& from) {
    to.insert(to.end(), from.begin(), from.end());
    std::sort(to.begin(), to.end());
    to.erase(std::unique(to.begin(), to.end()), to.end());
}

// ---- The check

// A note beside a call, across the configurations: the bytes it names and those that needed it.
struct NoteUse {
    std::set<std::string> named, needed;
};

class Checker {
  public:
    Checker(Program& pg, Report& rep, std::map<std::string, NoteUse>& notes) : pg_(pg), rep_(rep), notes_(notes) {}

    bool run() {
        if (!scratchBytes()) return false;
        for (Label& lb : pg_.labels) {
            if (lb.unnamed) unnamed_.push_back(static_cast<int>(&lb - pg_.labels.data()));
            else byKey_[lb.key].push_back(static_cast<int>(&lb - pg_.labels.data()));
        }
        if (!promises()) return false;
        for (Insn& in : pg_.insns)
            if (!flow(in) || !accesses(in)) return false;
        savesAndRestores();
        summaries();
        results();
        solve();
        calls();
        interrupts();
        for (const Label& lb : pg_.labels) {
            if (lb.unnamed || lb.key[0] == '@' || lb.fallin.empty() || lb.key.find("__local") != std::string::npos) continue;
            Mask w = 0;
            for (int i : lb.fallin) w |= may_[i];
            std::vector<std::string>& out = rep_.writes[lb.key];
            for (const std::string& b : names(w))
                if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
        }
        return true;
    }

  private:
    Program& pg_;
    Report& rep_;
    std::map<std::string, NoteUse>& notes_;
    std::vector<std::pair<std::string, int>> bytes_;  // name, offset
    std::map<std::string, int> first_;                // a scratch name's first byte
    Mask all_ = 0;
    std::map<std::string, std::vector<int>> byKey_;
    std::vector<int> unnamed_;
    std::map<std::string, Mask> promised_;
    std::vector<Mask> may_, must_, live_, wroteIn_, restored_;
    std::map<std::string, Mask> results_;  // the bytes each routine's "returns" note rightly names

    bool fail(const Place& at, const std::string& what) {
        rep_.error = at.file + ":" + std::to_string(at.line) + ": " + what;
        return false;
    }

    std::string byteName(int b) const {
        return bytes_[b].second == 0 ? bytes_[b].first : bytes_[b].first + "+" + std::to_string(bytes_[b].second);
    }

    std::vector<std::string> names(Mask m) const {
        std::vector<std::string> out;
        for (size_t b = 0; b < bytes_.size(); ++b)
            if (m >> b & 1) out.push_back(byteName(static_cast<int>(b)));
        return out;
    }

    Mask whole(const std::string& name) const {
        Mask m = 0;
        for (size_t b = 0; b < bytes_.size(); ++b)
            if (bytes_[b].first == name) m |= Mask(1) << b;
        return m;
    }

    // The header's entry: ";   ptr, ptr2, tmp..tmp5, tmp_x   scratch. ..."
    bool scratchBytes() {
        static const std::regex entry(R"(^\s+(\S.*?)\s{2,}scratch\b.*)");
        std::vector<std::string> listed;
        for (const std::string& c : pg_.comments) {
            std::smatch m;
            if (!std::regex_match(c, m, entry)) continue;
            for (const std::string& item : splitTop(m[1].str())) {
                const size_t dots = item.find("..");
                if (dots == std::string::npos) {
                    listed.push_back(trim(item));
                    continue;
                }
                const std::string a = trim(item.substr(0, dots)), b = trim(item.substr(dots + 2));
                const auto ia = std::find(pg_.zeroPage.begin(), pg_.zeroPage.end(), a);
                const auto ib = std::find(pg_.zeroPage.begin(), pg_.zeroPage.end(), b);
                if (ia == pg_.zeroPage.end() || ib < ia) return fail({}, "the header's scratch range " + item + " isn't in the zero page");
                listed.insert(listed.end(), ia, ib + 1);
            }
        }
        if (listed.empty()) return fail({}, "no header entry lists the scratch bytes");
        for (const std::string& n : listed) {
            const auto s = pg_.sizes.find(n);
            if (s == pg_.sizes.end()) return fail({}, "the scratch byte " + n + " isn't declared with .res");
            if (first_.count(n)) continue;
            first_[n] = static_cast<int>(bytes_.size());
            for (long k = 0; k < s->second; ++k) bytes_.push_back({n, static_cast<int>(k)});
        }
        if (bytes_.size() > 64) return fail({}, "more than 64 scratch bytes");
        all_ = bytes_.size() == 64 ? ~Mask(0) : (Mask(1) << bytes_.size()) - 1;
        for (size_t b = 0; b < bytes_.size(); ++b) rep_.bytes.push_back(byteName(static_cast<int>(b)));
        return true;
    }

    // A scratch name with an offset ("tmp3", "ptr+1"), through equates; -1: not scratch.
    int simpleRef(const std::string& expr, int depth, bool& other) const {
        std::string e = trim(expr);
        if (!e.empty() && e[0] == '<') e = trim(e.substr(1));
        size_t i = 0;
        const std::string name = identAt(e, i);
        if (name.empty()) return -1;
        long off = 0;
        std::string tail = trim(e.substr(i));
        if (!tail.empty()) {
            if ((tail[0] != '+' && tail[0] != '-') || !parseNumber(tail.substr(1), off)) {
                other = true;
                return -1;
            }
            if (tail[0] == '-') off = -off;
        }
        int base = -1;
        const auto f = first_.find(name);
        if (f != first_.end()) {
            base = f->second;
        } else if (depth < 8) {
            const auto q = pg_.equates.find(name);
            if (q != pg_.equates.end())
                for (const std::string& rhs : q->second) {
                    bool o = false;
                    const int r = simpleRef(rhs, depth + 1, o);
                    if (r >= 0) base = r;
                }
        }
        if (base < 0) return -1;
        const long b = base + off;
        if (off < 0 || b >= static_cast<long>(bytes_.size()) || bytes_[b].first != bytes_[base].first) {
            other = true;
            return -1;
        }
        return static_cast<int>(b);
    }

    bool mentionsScratch(const std::string& expr) const {
        for (size_t i = 0; i < expr.size();) {
            if (identStart(expr[i]) && (i == 0 || (!identChar(expr[i - 1]) && expr[i - 1] != '@' && expr[i - 1] != '.'))) {
                const std::string n = identAt(expr, i);
                bool other = false;
                if (first_.count(n) || simpleRef(n, 0, other) >= 0) return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    // The byte an operand's address names: -1 none of ours; -2 ours, but which can't be told.
    int byteOf(const std::string& expr) const {
        bool other = false;
        const int b = simpleRef(expr, 0, other);
        if (b >= 0) return b;
        if (other || mentionsScratch(expr)) return mentionsScratch(expr) ? -2 : -1;
        return -1;
    }

    // A note's bytes ("scratch: tmp, tmp2 <why>"), recorded for the place; 0 for the other forms.
    Mask excused(const Insn& in) {
        Mask m = 0;
        for (const std::string& n : in.notes) {
            if (n.find(" may write ") != std::string::npos || n.rfind("returns ", 0) == 0 || n.rfind("jumps through", 0) == 0)
                continue;
            Mask b = 0;
            std::string why;
            if (!byteList(n, b, false, &why)) continue;
            if (why.empty()) problem(place(in.at) + ": the note \"" + n + "\" gives no reason");
            m |= b;
        }
        if (m) {
            NoteUse& u = notes_[place(in.at)];
            for (const std::string& b : names(m)) u.named.insert(b);
        }
        return m;
    }

    void needed(const Insn& in, Mask m) {
        NoteUse& u = notes_[place(in.at)];
        for (const std::string& b : names(m)) u.needed.insert(b);
    }

    void problem(const std::string& p) {
        if (std::find(rep_.problems.begin(), rep_.problems.end(), p) == rep_.problems.end()) rep_.problems.push_back(p);
    }

    bool accesses(Insn& in) {
        const std::string o = trim(in.operand);
        if (o.empty() || lower(o) == "a" || o[0] == '#') return true;
        if (kBranches.count(in.mnem) || in.mnem == "jsr" || (in.mnem == "jmp" && o[0] != '(')) return true;
        const bool reads = kReads.count(in.mnem) > 0, writes = kWrites.count(in.mnem) > 0,
                   rmw = kReadWrites.count(in.mnem) > 0;
        auto pointer = [&](const std::string& e) {
            const int b = byteOf(e);
            if (b == -2) return fail(in.at, "can't tell which scratch byte \"" + e + "\" is");
            if (b >= 0) {
                in.use |= Mask(1) << b;
                if (b + 1 < static_cast<int>(bytes_.size()) && bytes_[b + 1].first == bytes_[b].first) in.use |= Mask(1) << (b + 1);
            }
            return true;
        };
        if (o[0] == '(') {
            int depth = 0;
            size_t close = 0;
            for (size_t k = 0; k < o.size(); ++k) {
                if (o[k] == '(') ++depth;
                if (o[k] == ')' && --depth == 0) {
                    close = k;
                    break;
                }
            }
            const std::string inner = o.substr(1, close - 1), after = trim(o.substr(close + 1));
            const std::vector<std::string> parts = splitTop(inner);
            if (!after.empty() && after[0] == ',') return pointer(inner);            // (zp), y
            if (parts.size() == 2) return pointer(parts[0]);                         // (zp, x)
            if (after.empty() && in.mnem == "jmp") return pointer(inner);            // jmp (ptr)
        }
        const std::vector<std::string> parts = splitTop(o);
        const int b = byteOf(parts[0]);
        if (b == -2) return fail(in.at, "can't tell which scratch byte \"" + parts[0] + "\" is");
        if (b < 0) return true;
        const Mask bit = Mask(1) << b;
        if (parts.size() > 1) {  // indexed: any byte of the name
            const Mask w = whole(bytes_[b].first);
            if (reads || rmw) in.use |= w;
            if (writes || rmw) in.mayDef |= w;
            return true;
        }
        if (reads || rmw) in.use |= bit;
        if (writes || rmw) in.def |= bit;
        return true;
    }

    std::vector<int> resolve(const Insn& in, const std::string& t, bool& found) const {
        std::vector<int> out;
        std::string alias;
        found = false;
        if (!t.empty() && t[0] == ':') {
            const bool forward = t.size() > 1 && t[1] == '+';
            const int n = static_cast<int>(t.size()) - 1;
            found = true;
            // The n-th unnamed label on; one inside a block the reference isn't in may be left out.
            std::set<int> counts = {0};
            auto visit = [&](int li) {
                const Label& lb = pg_.labels[li];
                size_t k = 0;
                while (k < lb.path.size() && k < in.path.size() && lb.path[k] == in.path[k]) ++k;
                if (k < lb.path.size() && k < in.path.size() && lb.path[k].first == in.path[k].first) return false;  // exclusive
                const bool sure = k == lb.path.size();
                if (counts.count(n - 1)) addAllInto(out, lb.fallin);
                std::set<int> next;
                for (int c : counts) {
                    if (c + 1 <= n) next.insert(c + 1);
                    if (!sure) next.insert(c);
                }
                counts = next;
                return counts.empty() || *counts.begin() >= n;
            };
            if (forward) {
                for (int li : unnamed_)
                    if (pg_.labels[li].pos > in.pos && visit(li)) break;
            } else {
                for (auto r = unnamed_.rbegin(); r != unnamed_.rend(); ++r)
                    if (pg_.labels[*r].pos < in.pos && visit(*r)) break;
            }
            return out;
        }
        const std::string key = !t.empty() && t[0] == '@' ? t + "#" + std::to_string(in.scope) : t;
        auto f = byKey_.find(key);
        for (int depth = 0; f == byKey_.end() && depth < 8; ++depth) {  // name = label
            const auto q = pg_.equates.find(depth == 0 ? key : alias);
            if (q == pg_.equates.end() || q->second.size() != 1) return out;
            size_t k = 0;
            alias = identAt(trim(q->second[0]), k);
            if (alias.empty() || k != trim(q->second[0]).size()) return out;
            f = byKey_.find(alias);
        }
        if (f == byKey_.end()) return out;
        found = true;
        for (int li : f->second) addAllInto(out, pg_.labels[li].fallin);
        return out;
    }

    static void addAllInto(std::vector<int>& to, const std::vector<int>& from) { addAll(to, from); }

    // "R1, R2 may write B1, B2" anywhere.
    bool promises() {
        for (const std::string& c : pg_.comments) {
            const std::string t = noteText(c);
            const size_t k = t.find(" may write ");
            if (t.empty() || k == std::string::npos) continue;
            Mask m = 0;
            if (!byteList(trim(t.substr(k + 11)), m, true)) return fail({}, "can't read the note \"" + t + "\"");
            for (const std::string& r : splitTop(t.substr(0, k))) promised_[trim(r)] = m;
        }
        return true;
    }

    // "tmp..tmp5, ptr, ptr2 and tp_y" (or "nothing"); whole: the list is all there is.
    bool byteList(const std::string& text, Mask& m, bool whole, std::string* rest = nullptr) const {
        std::string t = text;
        while (!t.empty() && (t.back() == '.' || t.back() == ')')) t.pop_back();
        if (trim(t) == "nothing") return true;
        size_t i = 0;
        for (;;) {
            while (i < t.size() && (std::isspace(static_cast<unsigned char>(t[i])) || t[i] == ',')) ++i;
            if (t.compare(i, 4, "and ") == 0) i += 4;
            size_t j = i;
            const std::string a = identAt(t, j);
            if (a.empty() || !first_.count(a)) break;
            size_t k = j;
            while (k < t.size() && t[k] == ' ') ++k;
            if (t.compare(k, 2, "..") == 0) {
                k += 2;
                while (k < t.size() && t[k] == ' ') ++k;
                const std::string b = identAt(t, k);
                const auto ia = std::find(pg_.zeroPage.begin(), pg_.zeroPage.end(), a);
                const auto ib = std::find(pg_.zeroPage.begin(), pg_.zeroPage.end(), b);
                if (b.empty() || ib == pg_.zeroPage.end() || ib < ia) return false;
                for (auto n = ia; n <= ib; ++n) m |= this->whole(*n);
                i = k;
                continue;
            }
            if (j + 1 < t.size() && t[j] == '+' && std::isdigit(static_cast<unsigned char>(t[j + 1]))) {
                size_t e = j + 1;
                while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) ++e;
                bool other = false;
                const int b = simpleRef(t.substr(i, e - i), 0, other);
                if (b < 0) return false;
                m |= Mask(1) << b;
                i = e;
                continue;
            }
            m |= this->whole(a);
            i = j;
        }
        const std::string left = trim(t.substr(i));
        if (rest) *rest = left;
        return whole ? left.empty() && m != 0 : m != 0;
    }

    Mask unknownWrites(const std::string& name, const Place& at, const std::string& what) {
        const auto p = promised_.find(name);
        if (p != promised_.end()) return p->second;
        const std::string u = what + " (" + at.file + ":" + std::to_string(at.line) + ")";
        if (std::find(rep_.unfollowed.begin(), rep_.unfollowed.end(), u) == rep_.unfollowed.end()) rep_.unfollowed.push_back(u);
        return all_;
    }

    bool flow(Insn& in) {
        const std::string t = trim(in.operand);
        bool found = false;
        if (kBranches.count(in.mnem)) {
            in.succ = resolve(in, t, found);
            if (!found) return fail(in.at, "a branch to \"" + t + "\", which isn't a label here");
            addAll(in.succ, in.next);
        } else if (in.mnem == "jmp") {
            if (!t.empty() && t[0] == '(') {
                in.unknown = true;
                in.unknownWrites = unknownWrites("", in.at, "jmp " + t);
            } else {
                in.succ = resolve(in, t, found);
                in.target = t;
                if (!found) {
                    in.unknown = true;
                    in.unknownWrites = unknownWrites(t, in.at, "jmp " + t);
                }
            }
        } else if (in.mnem == "jsr") {
            in.call = true;
            in.target = t;
            in.callee = resolve(in, t, found);
            if (!found) {
                in.unknown = true;
                in.unknownWrites = unknownWrites(t, in.at, "jsr " + t);
            }
            in.succ = in.next;
        } else if (in.mnem == "rts" && in.pushesBefore) {
            std::string table;
            for (const std::string& n : in.notes)
                if (n.rfind("jumps through ", 0) == 0) table = trim(n.substr(14));
            const auto d = pg_.dataAfter.find(table);
            if (table.empty() || d == pg_.dataAfter.end()) {
                in.unknown = true;
                in.unknownWrites = unknownWrites("", in.at, "rts after pushes");
            } else {
                for (const std::string& line : d->second)
                    for (const std::string& entry : splitTop(line)) {
                        size_t i = 0;
                        const std::string name = identAt(trim(entry), i);
                        const std::vector<int> to = resolve(in, name, found);
                        if (!found) return fail(in.at, table + "'s entry \"" + entry + "\" isn't a label here");
                        addAll(in.succ, to);
                    }
            }
        } else if (in.mnem == "rts" || in.mnem == "rti" || in.mnem == "brk") {
        } else {
            in.succ = in.next;
        }
        return true;
    }

    Mask calleeMay(const Insn& in) const {
        if (in.unknown) return in.unknownWrites;
        Mask m = 0;
        for (int c : in.callee) m |= may_[c];
        return m;
    }
    Mask calleeMust(const Insn& in) const {
        if (in.unknown || in.callee.empty()) return 0;
        Mask m = all_;
        for (int c : in.callee) m &= must_[c] & ~restored_[c];
        return m;
    }

    // A byte a routine saves on the stack (lda tmp3, pha) and puts back (pla, sta tmp3) is kept
    // for its callers: the save reads nothing of theirs, the put-back writes nothing new.
    void savesAndRestores() {
        std::map<int, Mask> saved, restored;  // by routine
        std::vector<std::pair<int, Mask>> saves, restores;
        for (size_t i = 0; i < pg_.insns.size(); ++i) {
            const Insn& in = pg_.insns[i];
            if (in.next.size() != 1) continue;
            const Insn& nx = pg_.insns[in.next[0]];
            if (nx.pos != in.pos + 1) continue;
            if (in.mnem == "lda" && nx.mnem == "pha" && in.use && !(in.use & (in.use - 1)) && !in.def) {
                saves.push_back({static_cast<int>(i), in.use});
                saved[in.routine] |= in.use;
            }
            if (in.mnem == "pla" && nx.mnem == "sta" && nx.def && !(nx.def & (nx.def - 1))) {
                restores.push_back({in.next[0], nx.def});
                restored[in.routine] |= nx.def;
            }
        }
        for (const auto& sv : saves) {
            Insn& in = pg_.insns[sv.first];
            if (restored[in.routine] & sv.second) in.use &= ~sv.second;
        }
        for (const auto& rs : restores) {
            Insn& in = pg_.insns[rs.first];
            if (saved[in.routine] & rs.second) in.restore = rs.second;
        }
    }

    // What each routine may change (written and not put back) on its way to a return, through
    // its calls and tail jumps: forward from its entry, a fixed point over the calls.
    void summaries() {
        const size_t n = pg_.insns.size();
        std::vector<int> entries;
        for (const Label& lb : pg_.labels)
            if (!lb.unnamed) entries.insert(entries.end(), lb.fallin.begin(), lb.fallin.end());
        for (const Insn& in : pg_.insns) entries.insert(entries.end(), in.callee.begin(), in.callee.end());
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        may_.assign(n, 0);
        restored_.assign(n, 0);
        std::vector<Mask> state(n, 0);
        std::vector<char> seen(n, 0);
        for (bool changed = true; changed;) {
            changed = false;
            for (int e : entries) {
                std::vector<int> todo = {e}, touched = {e};
                seen[e] = 1;
                state[e] = 0;
                Mask result = 0, restores = 0;
                while (!todo.empty()) {
                    const int i = todo.back();
                    todo.pop_back();
                    const Insn& in = pg_.insns[i];
                    restores |= in.restore;
                    const Mask out = (state[i] | in.def | in.mayDef | (in.call || in.unknown ? calleeMay(in) : 0)) & ~in.restore;
                    if (in.succ.empty() || (in.unknown && !in.call)) result |= out;
                    for (int s : in.succ) {
                        if (seen[s] && (state[s] | out) == state[s]) continue;
                        if (!seen[s]) seen[s] = 1, state[s] = 0, touched.push_back(s);
                        state[s] |= out;
                        todo.push_back(s);
                    }
                }
                for (int t : touched) seen[t] = 0;
                if (result != may_[e] || restores != restored_[e]) may_[e] = result, restored_[e] = restores, changed = true;
            }
        }
    }
    Mask calleeReads(const Insn& in) const {
        Mask m = 0;
        if (!in.unknown)
            for (int c : in.callee) m |= live_[c];
        return m;
    }

    void solve() {
        const size_t n = pg_.insns.size();
        must_.assign(n, all_);
        live_.assign(n, 0);
        wroteIn_.assign(n, 0);
        for (bool changed = true; changed;) {  // writes on every path to the return: greatest
            changed = false;
            for (size_t i = n; i-- > 0;) {
                const Insn& in = pg_.insns[i];
                Mask rest = 0;
                if (!in.succ.empty() && !(in.unknown && !in.call)) {
                    rest = all_;
                    for (int s : in.succ) rest &= must_[s];
                }
                const Mask m = (in.def & ~in.restore) | (in.call ? calleeMust(in) : 0) | rest;
                if (m != must_[i]) must_[i] = m, changed = true;
            }
        }
        for (bool changed = true; changed;) {  // read before written (live): least
            changed = false;
            for (size_t i = n; i-- > 0;) {
                const Insn& in = pg_.insns[i];
                Mask out = 0;
                for (int s : in.succ) out |= live_[s];
                if (in.call) out = calleeReads(in) | (out & ~calleeMust(in));
                const Mask m = in.use | (out & ~in.def);
                if (m != live_[i]) live_[i] = m, changed = true;
            }
        }
        for (bool changed = true; changed;) {  // written by the routine before: forward, least
            changed = false;
            for (size_t i = 0; i < n; ++i) {
                const Insn& in = pg_.insns[i];
                const Mask out = wroteIn_[i] | in.def | in.mayDef | (in.call ? outputs(in) : 0);
                for (int s : in.succ)
                    if ((wroteIn_[s] | out) != wroteIn_[s]) wroteIn_[s] |= out, changed = true;
            }
        }
    }

    Mask outputs(const Insn& in) const {
        const auto f = results_.find(in.target);
        return f == results_.end() ? 0 : f->second;
    }

    // A "returns" note holds for the bytes that, at every return of its routine, hold what the
    // routine wrote: itself, in the routines it jumps on to, or as the result of a callee whose own
    // note says so, on every path from its entry, with no call after the write that may change
    // them. A byte written on one path only holds the caller's value, or a callee's leftover
    // scratch, on the others; and what a callee merely uses as scratch is no result. A note that
    // claims either would excuse the callers' reads of what was left there, so it is refused (and
    // claims nothing).
    void results() {
        std::map<std::string, Mask> claimed;
        for (const auto& k : byKey_)
            for (int li : k.second)
                for (const std::string& n : pg_.labels[li].notes)
                    if (n.rfind("returns ", 0) == 0) byteList(n.substr(8), claimed[k.first], false);
        results_ = claimed;
        for (bool changed = true; changed;) {
            changed = false;
            for (auto& r : results_) {
                const Mask held = heldAtReturns(r.first);
                if ((r.second & held) != r.second) r.second &= held, changed = true;
            }
        }
        for (const auto& c : claimed) {
            const Mask idle = c.second & ~results_[c.first];
            if (idle)
                problem(place(pg_.labels[byKey_.at(c.first)[0]].at) + ": " + c.first + " says it returns " + join(names(idle)) +
                        ", which not every path through it writes (itself, or as a callee's result) on its way to a return");
        }
    }

    // The bytes that hold, at every return of the routine named key, what it wrote on the way
    // there (the callees' results as results_ has them now): forward from its entries, the
    // greatest set over the paths. A call takes what its callee may write, bar its result; a
    // jump that can't be followed ends a path with what it may write taken.
    Mask heldAtReturns(const std::string& key) const {
        std::vector<int> todo;
        for (int li : byKey_.at(key)) addAll(todo, pg_.labels[li].fallin);
        const std::set<int> entries(todo.begin(), todo.end());
        std::map<int, Mask> held;  // the bytes held on entering each instruction reached
        for (int e : entries) held[e] = 0;
        Mask atReturns = all_;
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            const Insn& insn = pg_.insns[i];
            Mask taken = insn.mayDef | insn.restore;
            if (insn.call || insn.unknown) taken |= calleeMay(insn);
            const Mask out = (held.at(i) & ~taken) | (insn.def & ~insn.restore) | (insn.call ? outputs(insn) : 0);
            if (insn.succ.empty() || (insn.unknown && !insn.call)) atReturns &= out;
            for (int s : insn.succ) {
                if (entries.count(s)) continue;  // the routine's start holds nothing of its own
                const auto f = held.find(s);
                if (f != held.end() && (f->second & out) == f->second) continue;
                held[s] = f == held.end() ? out : f->second & out;
                todo.push_back(s);
            }
        }
        return atReturns;
    }

    // Where b is read from `from` on before it is written: a read, or one in a routine called
    // on the way (the first such read in it, followed down). `via`: the routines it went into.
    Place readFrom(const std::vector<int>& from, int b, std::string& via, int depth = 0) const {
        const Mask bit = Mask(1) << b;
        std::vector<int> todo = from;
        std::set<int> seen(todo.begin(), todo.end());
        for (size_t k = 0; k < todo.size(); ++k) {
            const Insn& in = pg_.insns[todo[k]];
            if (in.use & bit) return in.at;
            if (in.call && (calleeReads(in) & bit)) {
                if (depth > 32) return in.at;
                via += (via.empty() ? "" : " > ") + in.target;
                return readFrom(in.callee, b, via, depth + 1);
            }
            if ((in.def & bit) || (in.call && (calleeMust(in) & bit))) continue;
            for (int s : in.succ)
                if (seen.insert(s).second) todo.push_back(s);
        }
        return from.empty() ? Place{} : pg_.insns[from[0]].at;
    }

    void calls() {
        for (size_t i = 0; i < pg_.insns.size(); ++i) {
            const Insn& in = pg_.insns[i];
            if (!in.call) {
                if (excused(in)) problem(place(in.at) + ": a scratch note beside no call");
                continue;
            }
            Mask after = 0;
            for (int s : in.next) after |= live_[s];
            const Mask lost = calleeMay(in) & wroteIn_[i] & after & ~outputs(in);
            const Mask e = excused(in);
            needed(in, e & lost);
            for (size_t b = 0; b < bytes_.size(); ++b) {
                if (!((lost & ~e) >> b & 1)) continue;
                Fault f;
                f.routine = in.routine >= 0 ? pg_.routineNames[in.routine] : "";
                f.file = in.at.file;
                f.line = in.at.line;
                f.callee = in.target;
                f.byte = byteName(static_cast<int>(b));
                const Place r = readFrom(in.next, static_cast<int>(b), f.readVia);
                f.readFile = r.file;
                f.readLine = r.line;
                rep_.faults.push_back(f);
            }
        }
    }

    void interrupts() {
        for (size_t k = 0; k < pg_.vectors.size(); ++k) {
            if (k == 1) continue;  // reset
            size_t i = 0;
            const std::string name = identAt(trim(pg_.vectors[k]), i);
            const auto f = byKey_.find(name);
            if (f == byKey_.end()) continue;
            Mask w = 0;
            for (int li : f->second)
                for (int s : pg_.labels[li].fallin) w |= may_[s];
            if (w) problem("the interrupt handler " + name + " may write " + join(names(w)));
        }
    }

    static std::string place(const Place& at) { return at.file + ":" + std::to_string(at.line); }
    static std::string join(const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
        return s;
    }
};

// ---- Entry points

}  // namespace

Report check(const std::map<std::string, std::string>& files, const std::vector<std::string>& roots,
             const std::vector<Config>& configs) {
    Report rep;
    std::map<std::string, NoteUse> notes;
    for (const Config& config : configs) {
        Program pg(files, config);
        for (const std::string& r : roots) {
            if (!files.count(r)) {
                rep.error = "no source " + r;
                return rep;
            }
            pg.readRoot(r);
        }
        if (!pg.error.empty()) {
            rep.error = pg.error;
            return rep;
        }
        for (std::vector<Item>& r : pg.roots) link(pg, r, {});
        Report one;
        if (!Checker(pg, one, notes).run()) {
            rep.error = one.error;
            return rep;
        }
        rep.bytes = one.bytes;
        for (const Fault& f : one.faults) {
            const bool known = std::any_of(rep.faults.begin(), rep.faults.end(), [&](const Fault& g) {
                return g.file == f.file && g.line == f.line && g.byte == f.byte;
            });
            if (!known) rep.faults.push_back(f);
        }
        for (const auto& w : one.writes) {
            std::vector<std::string>& to = rep.writes[w.first];
            for (const std::string& b : w.second)
                if (std::find(to.begin(), to.end(), b) == to.end()) to.push_back(b);
        }
        for (const std::string& p : one.problems)
            if (std::find(rep.problems.begin(), rep.problems.end(), p) == rep.problems.end()) rep.problems.push_back(p);
        for (const std::string& u : one.unfollowed)
            if (std::find(rep.unfollowed.begin(), rep.unfollowed.end(), u) == rep.unfollowed.end()) rep.unfollowed.push_back(u);
    }
    for (const auto& n : notes) {
        std::string idle;
        for (const std::string& b : n.second.named)
            if (!n.second.needed.count(b)) idle += (idle.empty() ? "" : ", ") + b;
        if (!idle.empty()) rep.problems.push_back(n.first + ": the note names " + idle + ", which no read there needs");
    }
    return rep;
}

namespace {

std::string readText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A module's name in its hooks: its module.txt's "name =" line, else its folder's name, made into
// an identifier (lower case, "_" for other characters), as the build names it.
std::string moduleName(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    std::istringstream txt(readText(folder / "module.txt"));
    static const std::regex line(R"(^\s*name\s*=\s*(\S.*?)\s*$)");
    for (std::string l; std::getline(txt, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) name = m[1].str();
    }
    for (char& c : name) c = identChar(c) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    return name;
}

// The bytes MODULES.txt's "A hook may change ... (tmp .. tmp5, ptr, ptr2)" names, among the
// scratch bytes `bytes` (in the header's order; "a .. b" takes the names from a to b). Empty with
// `error` set when the text says none.
std::set<std::string> hookAllowance(const std::string& doc, const std::vector<std::string>& bytes, std::string& error) {
    std::vector<std::string> bases;  // the names, in order ("ptr+1" is ptr's)
    for (const std::string& b : bytes) {
        const std::string base = b.substr(0, b.find('+'));
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
    }
    const size_t at = doc.find("A hook may change");
    const size_t open = doc.find('(', at), close = doc.find(')', open);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos) {
        error = "MODULES.txt doesn't say what a hook may change";
        return {};
    }
    std::set<std::string> names;
    for (const std::string& item : splitTop(doc.substr(open + 1, close - open - 1))) {
        const size_t dots = item.find("..");
        const std::string a = trim(item.substr(0, dots)), b = dots == std::string::npos ? a : trim(item.substr(dots + 2));
        const auto ia = std::find(bases.begin(), bases.end(), a), ib = std::find(bases.begin(), bases.end(), b);
        if (ia == bases.end() || ib < ia) {
            error = "MODULES.txt's hook allowance names " + item + ", which isn't scratch";
            return {};
        }
        names.insert(ia, ib + 1);
    }
    std::set<std::string> out;
    for (const std::string& b : bytes)
        if (names.count(b.substr(0, b.find('+')))) out.insert(b);
    return out;
}

}  // namespace

Report checkShipped(const std::string& templatesDir, const std::string& gameType) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::vector<std::string> roots = {"main.s"};
    auto read = [&](const fs::path& p, const std::string& name) { files[name] = readText(p); };
    const fs::path dir(templatesDir);
    read(dir / gameType / "main.s", "main.s");
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "engine", ec))
        if (e.path().extension() == ".s") read(e.path(), e.path().filename().string());
    std::set<std::string> modules;  // (modules.s includes them in the order of their names)
    std::vector<std::string> moduleNames;
    for (const fs::path& m : {dir / "engine" / "modules", dir / gameType / "modules"})
        for (const fs::directory_entry& e : fs::directory_iterator(m, ec))
            if (fs::exists(e.path() / "module.s")) {
                const std::string name = "modules/" + e.path().filename().string() + "/module.s";
                read(e.path() / "module.s", name);
                modules.insert(name);
                moduleNames.push_back(moduleName(e.path()));
            }
    roots.insert(roots.end(), modules.begin(), modules.end());
    // The Game Options and build data that decide which code a game assembles, every way they can
    // be set (main.s sets TOPDOWN): the cartridge, smooth up / down, the world layout, HUD sprites
    // taking turns. The generated files' other symbols are not known, so every branch on them may
    // be assembled (and two .ifs on one such symbol may go different ways: a symbol whose .ifs
    // set a byte in one and read it in another belongs here).
    std::vector<Config> configs;
    for (long mapper : {0, 4})
        for (long vertical : {0, 2})
            for (long world : {kUndefined, kDefined})
                for (long hudTurns : {0, 1})
                    configs.push_back({{"MAPPER", mapper}, {"SCROLL_VERTICAL", vertical}, {"WORLD_W", world},
                                       {"HUD_SPR_TURNS", hudTurns}});
    Report rep = check(files, roots, configs);
    if (!rep.error.empty()) return rep;
    // The hooks: those MODULES.txt lists ("  <name>_frame   every frame ..."), for each module, and
    // the modules' routines that the engine's own sources call or jump to.
    const std::string doc = readText(dir / gameType / "MODULES.txt");
    const std::set<std::string> allowed = hookAllowance(doc, rep.bytes, rep.error);
    if (!rep.error.empty()) return rep;
    std::set<std::string> hooks;
    static const std::regex listed(R"(^\s+<name>_(\w+)\s)"), label(R"(^(\w+):)"), call(R"(\b(?:jsr|jmp)\s+(\w+))");
    std::istringstream lines(doc);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, listed))
            for (const std::string& name : moduleNames) hooks.insert(name + "_" + m[1].str());
    }
    std::set<std::string> moduleLabels;
    for (const std::string& mod : modules) {
        std::istringstream text(files[mod]);
        for (std::string l; std::getline(text, l);) {
            std::smatch m;
            if (std::regex_search(l, m, label)) moduleLabels.insert(m[1].str());
        }
    }
    for (const auto& f : files) {
        if (modules.count(f.first)) continue;
        for (std::sregex_iterator m(f.second.begin(), f.second.end(), call), end; m != end; ++m)
            if (moduleLabels.count((*m)[1].str())) hooks.insert((*m)[1].str());
    }
    for (const std::string& hook : hooks) {
        const auto w = rep.writes.find(hook);
        if (w == rep.writes.end()) continue;  // (a module defines only the hooks it needs)
        rep.hooks.push_back(hook);
        std::string over;
        for (const std::string& b : w->second)
            if (!allowed.count(b)) over += (over.empty() ? "" : ", ") + b;
        if (!over.empty()) rep.problems.push_back("the hook " + hook + " writes " + over + ", which MODULES.txt allows no hook");
    }
    return rep;
}

}  // namespace scratch
