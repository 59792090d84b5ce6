// NEXXT files read on a worker (editor/panels_rom.cpp): a metasprite bank's sprites are drawn and a
// session's text is read off the window's thread, and the frame that finds one ready takes it,
// only into the project it was asked for in. And the session a document was imported from, which
// names its files.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/open_request.h"
#include "nes/nexxt.h"

// What the worker makes of a metasprite bank file.
struct NexxtBankRead {
    std::string error;  // empty: read
    std::vector<nes::Sprite> sprites;
    int bank = 0;       // the CHR bank their tiles were drawn from
    bool tall = false;  // in 8x16 mode
    int gridX = 64, gridY = 64;  // the bank's grid point (the bytes that stand for the origin)
    nes::MetaEntryCount blank;
    std::vector<nes::MetaspriteCut> clipped;
};

// What the worker makes of a session file.
struct NexxtSessionRead {
    std::string error;  // empty: read
    nes::DocState state;
    std::string summary;
};

struct NexxtState {
    // A file asked for and the project (nes::Document::identity) it was asked for in.
    struct Job {
        std::string path;
        uint64_t project = 0;
    };
    std::future<NexxtBankRead> bank;  // the running bank read; invalid when none runs
    Job bankJob;                      // what it reads
    std::deque<Job> banksNext;        // asked for while one ran, in order
    std::future<NexxtSessionRead> session;  // the running session read; invalid when none runs
    Job sessionJob;
    // The files opened after the session, in its batch or while it was read: they open into it.
    std::vector<OpenRequest> openAfter;
    // A session read that landed over work in no file, held while the unsaved-changes question
    // about that work is open (pending action 4), with the files that open into it.
    struct Landed {
        Job job;
        NexxtSessionRead read;
        std::vector<OpenRequest> after;
    };
    std::optional<Landed> landed;
    std::function<void()> jobStarts;  // tests: runs first in each read, on its thread

    // A metasprite bank export that can't write every piece, asked about before anything is
    // written: the bytes as they would be written, the question and the status line after it.
    struct MsbExport {
        std::string path;
        std::vector<unsigned char> bytes;
        std::string question, status;
    };
    std::optional<MsbExport> msbAsk;
    bool msbAskOpen = false;  // the popup was opened for it

    // The session file the document was imported from, while that document (its identity) is the
    // open one: Save suggests its name rather than "untitled".
    std::string sessionPath;
    uint64_t sessionFor = 0;
};
