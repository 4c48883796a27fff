#!/usr/bin/python3
"""FTP update server for the updater's integration tests.

Serves --root on 127.0.0.1 (port 0 unless --port is given) and prints
"PORT <n>" on its first line of output once it listens. Names sent with
backslashes ("\\bin\\zqvpro") are mapped to folders under the root; names are
raw bytes (GBK in the update list), kept as they are through surrogate escapes.

Every command line the client sends is appended, as raw bytes, to --log (one
line each), so a test can assert what was and what was never sent.

Fault options, each naming a file by its path relative to the root with "/":
  --no-size            answer every SIZE with "502 Command not implemented."
  --cut NAME:BYTES     send the first BYTES of NAME, then abort the transfer
                       (the client gets 426)
  --stall NAME:BYTES   send the first BYTES of NAME, then stop sending
  --pause NAME:BYTES   send the first BYTES of NAME, wait half a second, then
                       send the rest
  --silent             accept connections and never answer (no greeting)
  --mute-size NAME     never answer a SIZE of NAME (the client waits for a
                       reply that does not come; other commands are answered)
"""
import argparse
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--user", default="zqvuser")
    p.add_argument("--password", default="kelvorimbat")
    p.add_argument("--no-size", action="store_true")
    p.add_argument("--cut", action="append", default=[])
    p.add_argument("--stall", action="append", default=[])
    p.add_argument("--pause", action="append", default=[])
    p.add_argument("--silent", action="store_true")
    p.add_argument("--mute-size", action="append", default=[])
    return p.parse_args()


ARGS = parse_args()


def fault_table(faults):
    table = {}
    for fault in faults:
        name, _, count = fault.rpartition(":")
        table[name] = int(count)
    return table


CUT = fault_table(ARGS.cut)
STALL = fault_table(ARGS.stall)
PAUSE = fault_table(ARGS.pause)


class FaultyFile:
    """A file that gives its first `limit` bytes, then fails ("cut"), stops
    ("stall") or waits a moment and goes on ("pause")."""

    def __init__(self, f, limit, mode):
        self._f = f
        self._left = limit
        self._mode = mode
        self.name = f.name
        self.closed = False

    def read(self, n=-1):
        if self._left <= 0:
            if self._mode == "pause":
                time.sleep(0.5)
                self._mode = "done"
            if self._mode == "done":
                return self._f.read(n)
            if self._mode == "stall":
                time.sleep(3600)
            raise OSError(5, "Input/output error")
        want = self._left if n is None or n < 0 else min(n, self._left)
        data = self._f.read(want)
        self._left -= len(data)
        return data

    def close(self):
        self.closed = True
        self._f.close()

    def fileno(self):
        return self._f.fileno()


class BackslashFS(AbstractedFS):
    """Maps the update list's backslash names to folders under the root."""

    def ftpnorm(self, ftppath):
        return super().ftpnorm(ftppath.replace("\\", "/"))

    def open(self, filename, mode):
        f = super().open(filename, mode)
        rel = os.path.relpath(filename, self.root)
        if rel in CUT:
            return FaultyFile(f, CUT[rel], "cut")
        if rel in STALL:
            return FaultyFile(f, STALL[rel], "stall")
        if rel in PAUSE:
            return FaultyFile(f, PAUSE[rel], "pause")
        return f


class LoggingHandler(FTPHandler):
    abstracted_fs = BackslashFS
    use_sendfile = False
    unicode_errors = "surrogateescape"
    timeout = 60
    # A refused log-in is answered at once (the default delays it 3 s).
    auth_failed_timeout = 0

    def pre_process_command(self, line, cmd, arg):
        with open(ARGS.log, "ab") as log:
            log.write(line.encode("utf8", "surrogateescape") + b"\n")
        if cmd == "SIZE" and ARGS.no_size:
            self.respond("502 Command not implemented.")
            return
        if cmd == "SIZE" and arg.replace("\\", "/").lstrip("/") in ARGS.mute_size:
            return
        super().pre_process_command(line, cmd, arg)


def serve_silent():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", ARGS.port))
    srv.listen(8)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = srv.accept()
        held.append(conn)


def end_with_the_test():
    """Ends the server when the test that started it is gone (its end of our
    standard input closes) or after ten minutes at the most."""
    def watch():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    limit = threading.Timer(600, lambda: os._exit(0))
    limit.daemon = True
    limit.start()


def main():
    end_with_the_test()
    open(ARGS.log, "wb").close()
    if ARGS.silent:
        serve_silent()
        return
    auth = DummyAuthorizer()
    auth.add_user(ARGS.user, ARGS.password, ARGS.root, perm="elradfmwMT")
    LoggingHandler.authorizer = auth
    server = FTPServer(("127.0.0.1", ARGS.port), LoggingHandler)
    server.max_cons = 16
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL, stream=sys.stderr)
    main()
