#!/usr/bin/env python3
"""The unit's end of a serial cable, for the system tests: a pseudo-terminal
whose other end a program opens as its COM port, and frames written to it as
the readout would write them.

Usage: pty_peer.py [--send FRAME]... [--answer FRAME]... [--hang-up]
                   [--received FILE] -- PROGRAM [ARG]...

Each "{tty}" in the program's arguments becomes the terminal's device. Once
the program says its device opened successfully (by then the line is set up
and purged), the --send frames are written, in order; the --answer frames are
written once a whole frame has come from the program. --hang-up closes the
unit's end after the sends, as a pulled adapter would. Everything the program
wrote to the line goes to FILE in hexadecimal. The program's standard output
passes through line by line; the exit status is the program's (124 when it
had to be killed after a minute).

FRAME is CODE:ID:TEXT, or CODE:ID:TEXT:CHECKSUM for a frame whose checksum
field is wrong. The checksum is worked out here from the frame's layout (a
16-bit sum of the length, code and id bytes and of the text), not taken from
the program under test.
"""
import argparse
import os
import select
import subprocess
import sys
import threading


def frame(description):
    parts = description.split(":")
    code, packet_id, text = int(parts[0]), int(parts[1]), parts[2].encode()
    header = bytes([len(text) & 0xFF, len(text) >> 8, code & 0xFF, code >> 8,
                    packet_id & 0xFF, packet_id >> 8])
    checksum = sum(header + text) & 0xFFFF
    if len(parts) > 3:
        checksum = int(parts[3])
    return b"\x7e\x7e" + bytes([checksum & 0xFF, checksum >> 8]) + header + text


def whole_frame(data):
    """Whether `data` holds a whole frame (sync, header, payload)."""
    start = data.find(b"\x7e\x7e")
    if start < 0 or len(data) < start + 10:
        return False
    length = data[start + 4] | data[start + 5] << 8
    return len(data) >= start + 10 + length


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--send", action="append", default=[], type=frame)
    parser.add_argument("--answer", action="append", default=[], type=frame)
    parser.add_argument("--hang-up", action="store_true")
    parser.add_argument("--received")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program

    master, slave = os.openpty()
    # Our own hold on the terminal keeps the unit's end readable while the
    # program has the device closed.
    tty = os.ttyname(slave)
    received = bytearray()
    opened = threading.Event()
    finished = threading.Event()

    def unit():
        sent = answered = False
        fd = master
        while fd is not None:
            if opened.is_set() and not sent:
                sent = True
                for f in args.send:
                    os.write(fd, f)
                if args.hang_up:
                    os.close(fd)
                    fd = None
                    break
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    received.extend(os.read(fd, 4096))
                except OSError:
                    break
            elif finished.is_set():
                break  # the program has ended and nothing more is queued
            if not answered and args.answer and whole_frame(received):
                answered = True
                for f in args.answer:
                    os.write(fd, f)

    worker = threading.Thread(target=unit)
    worker.start()
    proc = subprocess.Popen([a.replace("{tty}", tty) for a in program],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    timer = threading.Timer(60, proc.kill)
    timer.start()
    for line in proc.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        if "opened successfully" in line:
            opened.set()
    code = proc.wait()
    timer.cancel()
    finished.set()
    worker.join()
    if args.received:
        with open(args.received, "w") as out:
            out.write(received.hex() + "\n")
    return 124 if code == -9 else code


if __name__ == "__main__":
    sys.exit(main())
