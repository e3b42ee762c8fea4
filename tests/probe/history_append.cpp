// Appends lines to a service history file through the platform's own
// append, as the programs do, from a process of its own: several of these
// at once show whether lines of programs running together stay whole.
//
//   history_append PATH WRITER COUNT
//
// Line n of writer W is {"writer": W, "n": n, "pad": "..."}, the pad's
// length varying with n up to some 9 000 bytes, so lines cross the sizes at
// which a write might be split (a page, a pipe's atomic size). Exit status:
// 0 every append went through, 1 one failed (its reason on stderr), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_history_store.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: history_append PATH WRITER COUNT\n");
        return 2;
    }
    const std::string path = argv[1];
    const int writer = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    orlant::PosixHistoryStore store;
    for (int n = 0; n < count; ++n) {
        const size_t pad = static_cast<size_t>(n * 37 % 9001);
        const std::string line = "{\"writer\": " + std::to_string(writer) + ", \"n\": " +
                                 std::to_string(n) + ", \"pad\": \"" +
                                 std::string(pad, static_cast<char>('a' + writer % 26)) + "\"}\n";
        if (const orlant::SysError error = store.append(path, line); error.isError()) {
            std::fprintf(stderr, "history_append: %s\n", error.text().c_str());
            return 1;
        }
    }
    return 0;
}
