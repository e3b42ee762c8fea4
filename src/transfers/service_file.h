// What a service transfer may take for its file. The file dialog (or the
// command line) may name anything: a folder, a pipe another program never
// opens, a device such as the serial port itself. A send must read the
// whole file twice, for its size and sum first and then to send it, and a
// fetch must only ever write a file: so only a regular file (or, for a
// fetch, a name where nothing is yet) is opened at all. That keeps a pipe
// from holding the program in open() for good, and a device from being
// read without end or written into.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace orlant {

// What stands at `path` instead of a file ("a folder", "a pipe (FIFO)", "a
// device", ...); empty when it is a regular file, when nothing is there, or
// when the system cannot say (the open that follows then fails by itself).
// A symbolic link counts as what it leads to.
std::string NotAFile(const std::string& path);

// Whether `path` names a folder (a symbolic link counts as what it leads
// to).
bool IsFolder(const std::string& path);

// The folder a file at `path` goes in, as the operator can find it: the
// folder part of the name, or, for a bare name, the current folder.
std::string FolderOf(const std::string& path);

// Why a fetch's file could not be made, written or put in place, in words
// that say what the operator can see to, by the kind of `error` alone:
// "The folder P does not exist.", "No permission to write in P.", "The
// disk is full: TEXT." (P: `place`, the folder or the file the failure is
// about; TEXT: the system's words). Empty for any other cause, which the
// caller words as the file that cannot be created or written.
std::string OutputFileProblem(const SysError& error, const std::string& place);

// The size of the regular file at `path` into `size`; false when it cannot
// be had (the read that follows then says what is wrong).
bool RegularFileSize(const std::string& path, uint64_t& size);

// The unit is told a file's size in 32 bits.
constexpr uint64_t SEND_SIZE_MAX = UINT32_MAX;

}  // namespace orlant
