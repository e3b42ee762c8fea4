#!/usr/bin/env python3
"""The unit's end of a serial cable for the Wine smoke test: a pseudo-terminal
whose slave side Wine's COM1 leads to, and a record of every byte the program
writes to it.

Usage: pty_recorder.py LINK RECORD

Makes the symbolic link LINK to the slave side, prints the slave's path, and
appends every byte read from the master side to the file RECORD as it comes
(so its size is the count received so far). Holding the slave open keeps the
master readable while the program has its port closed (a port change closes
and reopens it). SIGTERM ends it and removes LINK.
"""
import os
import select
import signal
import sys


def main():
    link, record = sys.argv[1], sys.argv[2]
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(tty, link)
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))
    print(tty, flush=True)
    with open(record, "ab", buffering=0) as out:
        while running[0]:
            try:
                ready, _, _ = select.select([master], [], [], 0.1)
            except InterruptedError:
                continue
            if ready:
                out.write(os.read(master, 65536))
    os.unlink(link)


if __name__ == "__main__":
    main()
