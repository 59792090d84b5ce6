// A check on the games' 6502 sources (ca65): no routine loses a scratch byte it counts on across
// a call. engine_scratch.cpp says how it reads the code and which comments it takes as notes.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace scratch {

// A call after which the caller reads a scratch byte it wrote before the call and the callee may
// have written.
struct Fault {
    std::string routine;  // the caller (the global label before the call)
    std::string file;     // the call
    int line = 0;
    std::string callee;
    std::string byte;      // "tmp3", "ptr+1"
    std::string readFile;  // a read of it after the call, before the caller writes it again
    int readLine = 0;
    std::string readVia;  // the routines the caller calls on the way to that read ("a > b")
    std::string text() const;
};

struct Report {
    std::string error;                                       // the sources couldn't be read
    std::vector<std::string> bytes;                          // the scratch bytes the header lists
    std::map<std::string, std::vector<std::string>> writes;  // each routine's writes, through its calls
    std::vector<Fault> faults;
    // A note that excuses nothing, an interrupt handler that writes scratch.
    std::vector<std::string> problems;
    std::vector<std::string> unfollowed;  // calls that count as writing every scratch byte
    std::vector<std::string> hooks;       // checkShipped: the hooks the docs name that are defined
};

// Values of symbols the sources don't define (the generated game_data.inc's): a number, or
// kUndefined, or kDefined (defined, its value not known). Symbols not named are not known.
using Config = std::map<std::string, long>;
constexpr long kUndefined = -0x7FFFFFFF - 1, kDefined = kUndefined + 1;

// files: each source by the name `.include` gives it; roots: those assembled on their own (the
// engine's engine.s, each module's module.s), in order. An .include of a file not given (the
// generated ones: game_data.inc, modules.s, the music) is left out. The sources are read once
// for each configuration, and what each finds is put together.
Report check(const std::map<std::string, std::string>& files, const std::vector<std::string>& roots,
             const std::vector<Config>& configs = {Config{}});

// The engine (templates/engine) with its modules and one Game Type's modules, as shipped; and
// every hook the docs name that a shipped module defines (each module's <name>_init, _frame, ...
// as the Game Type's MODULES.txt lists them, and the modules' routines the engine calls itself,
// such as sfx_play) keeps to what MODULES.txt allows a hook to write: a problem where it doesn't.
Report checkShipped(const std::string& templatesDir, const std::string& gameType);

}  // namespace scratch
