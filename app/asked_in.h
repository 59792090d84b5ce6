// Where a question was asked or a worker's result is to land: the project
// (nes::Document::identity), its state (nes::Document::stateId) and the files it is bound to. An
// answer or a result acts only on the document it was asked about: colours landing after an open,
// an edit or an undo would go into what the user sees since, and "Write over it" would write a
// document the question never showed into the file it named.
#pragma once
#include <cstdint>
#include <string>

#include "nes/document.h"

struct AskedIn {
    uint64_t project = 0, state = 0;
    std::string files[4];  // nes::DocFile order

    static AskedIn now(const nes::Document& doc) {
        return {doc.identity, doc.stateId, {doc.chrPath, doc.palPath, doc.namPath, doc.projectPath}};
    }
    bool sameProject(const nes::Document& doc) const { return project == doc.identity; }
    bool sameState(const nes::Document& doc) const {
        return state == doc.stateId && files[0] == doc.chrPath && files[1] == doc.palPath && files[2] == doc.namPath &&
               files[3] == doc.projectPath;
    }
    // Why an answer to a question asked here can't act on the document now, in words that end the
    // sentence "... not saved: " or the like; empty while it is the same document in the same state.
    std::string changedSince(const nes::Document& doc) const {
        if (!sameProject(doc)) return "another project took the place of the one it asked about";
        if (!sameState(doc)) return "the document changed while the question was open";
        return std::string();
    }
};
