#!/usr/bin/python3
"""FTP servers on loopback for the updater's tests.

  ftpd.py PORT LOG SITE...

Each SITE is ADDRESS=ROOT[,OPTION=VALUE]...: an anonymous server on
ADDRESS:PORT serving ROOT read-only. Options:
  throttle=BYTES_PER_SECOND  slows downloads
  cut=BYTES                  closes the data connection after that many bytes
                             of every download
  refuse=COMMAND             answers every COMMAND (e.g. RETR) with 550
  lie=TEXT                   answers every SIZE with "213 TEXT" and streams
                             zeros without end for every RETR, file or not
  only=SUFFIX                lies only about names ending in SUFFIX Every command that reaches a server is appended to LOG as
"ADDRESS COMMAND ARGUMENT". "ready" on stdout once all listen; the servers
stop when stdin closes.
"""
import os
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer
import logging

logging.basicConfig(level=logging.CRITICAL)

port = int(sys.argv[1])
log_path = sys.argv[2]
log_lock = threading.Lock()


def log(line):
    with log_lock:
        with open(log_path, "a") as f:
            f.write(line + "\n")


class Zeros:
    def more(self):
        return bytes(65536)


def make_server(address, root, throttle, cut, refuse, lie, only):
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)

    dtp = DTPHandler
    if throttle:
        class Slow(ThrottledDTPHandler):
            read_limit = throttle
            write_limit = throttle
        dtp = Slow
    if cut:
        class Cut(dtp):
            sent = 0

            def send(self, data):
                if self.sent >= cut:
                    self.handle_close()  # answers 426 on the control connection
                    return 0
                data = data[:cut - self.sent]
                n = super().send(data)
                self.sent += n
                return n
        dtp = Cut

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log(f"{address} {cmd} {arg or ''}".rstrip())
            if cmd == refuse:
                self.respond("550 Refused.")
                return
            return super().pre_process_command(line, cmd, arg)

        def lies(self, path):
            return lie is not None and path.endswith(only)

        def ftp_SIZE(self, path):
            if self.lies(path):
                self.respond("213 " + lie)
                return
            return super().ftp_SIZE(path)

        def ftp_RETR(self, file):
            if self.lies(file):
                self.push_dtp_data(Zeros(), isproducer=True, cmd="RETR")
                return file
            return super().ftp_RETR(file)

    Handler.authorizer = authorizer
    Handler.use_sendfile = False  # every byte through the data handler
    Handler.dtp_handler = dtp
    Handler.banner = "test server"
    Handler.permit_foreign_addresses = True
    server = FTPServer((address, port), Handler)
    return server


servers = []
for site in sys.argv[3:]:
    address, _, rest = site.partition("=")
    parts = rest.split(",")
    root = parts[0]
    opts = dict(p.split("=", 1) for p in parts[1:])
    if root == "silent":
        # accepts and never greets
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, port))
        s.listen(5)
        servers.append(("silent", s))
        continue
    servers.append(("ftp", make_server(address, root, int(opts.get("throttle", 0)), int(opts.get("cut", 0)),
                                       opts.get("refuse"), opts.get("lie"), opts.get("only", ""))))

# The servers share one event loop: serving one serves them all.
ftp_servers = [s for kind, s in servers if kind == "ftp"]
if ftp_servers:
    threading.Thread(target=ftp_servers[0].serve_forever, kwargs={"timeout": 0.05}, daemon=True).start()
for kind, s in servers:
    if kind == "silent":
        def hold(sock=s):
            keep = []
            while True:
                conn, _ = sock.accept()
                keep.append(conn)
        threading.Thread(target=hold, daemon=True).start()

print("ready", flush=True)
sys.stdin.read()
os._exit(0)
