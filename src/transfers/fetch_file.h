// The file a fetch from the unit writes: the NLEC table, the settings or a
// program.
//
// Principles of operation:
// - The operator's file is replaced, never spoiled. What the unit sends
//   goes into a new file beside the target, under a private name; the
//   target is not touched while the fetch runs. A symbolic link in the
//   target's place is followed: the file it leads to is the target, and
//   the link stays a link.
// - Only a whole file takes the target's place, in one step (a rename):
//   whoever opens the target finds the old file or the new one.
// - Any other end (the unit's error, a size that does not match, a stop or
//   a halt, the retry limit, a lost port, a failed write) keeps what
//   arrived as TARGET.part, replacing an older part, and says so in one
//   line: "N bytes received so far are kept in TARGET.part.". A fetch that
//   got nothing leaves no file at all.
// - A fetch still open when the program ends keeps its part the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/sha256.h"
#include "platform/desktop.h"
#include "platform/system.h"

namespace orlant {

// How a fetch's file ended.
struct FetchEnding {
    bool replaced = false;  // the whole file took the target's place
    std::string kept;       // where the part that arrived is kept; empty: none is
    uint64_t bytes = 0;     // the bytes that arrived (in the target, or in `kept`)
    std::string sha256;     // their SHA-256
    // Why a whole file did not take the target's place (then the part is
    // kept), or why the part is not at TARGET.part (then `kept` is its
    // private name).
    SysError error;
};

// "N bytes received so far are kept in PATH." for an ending that kept a
// part; empty for one that did not.
std::string KeptLine(const FetchEnding& ending);

class FetchFile {
public:
    FetchFile() = default;
    FetchFile(const FetchFile&) = delete;
    FetchFile& operator=(const FetchFile&) = delete;
    ~FetchFile() { finish(false); }

    // Starts a fetch into `path`: the target found (a link followed), its
    // rights looked at (a file the user may not write is not replaced
    // either), and its new file made beside it. On a failure returns the
    // reason.
    SysError open(Desktop& desktop, const std::string& path);
    bool isOpen() const { return output_ != nullptr; }
    // The file the fetch replaces.
    const std::string& target() const { return target_; }
    // What the last failure is about: the target when it may not be
    // written, else the folder it is in.
    const std::string& place() const { return place_; }
    // The bytes written so far.
    uint64_t written() const { return output_ ? output_->size() : 0; }
    SysError write(const void* bytes, size_t n);

    // Ends the fetch: a `whole` file takes the target's place; otherwise,
    // or when it cannot, what arrived is kept as TARGET.part, or removed
    // when nothing did. Returns how it ended; nothing (an empty ending)
    // when no fetch was open.
    FetchEnding finish(bool whole);
    // How the last fetch ended, for a front end's record of it.
    const FetchEnding& ending() const { return ending_; }

private:
    std::unique_ptr<OutputFile> output_;
    Sha256 hash_;  // of the bytes written so far
    std::string target_;
    std::string place_;
    FetchEnding ending_;
};

}  // namespace orlant
