#!/usr/bin/env python3
"""Test counterparts of the key upload on 127.0.0.1.

  upload_server.py serve --record DIR [--cert PEM --key PEM]
      An HTTP(S) server that stores each request's bytes as DIR/<n>.raw and
      answers by the first segment of the path (see REPLIES; "silent" never
      answers and waits for the client to hang up; "endless" answers 200
      with a body that never ends, "huge" with 10 MiB, "trickle" with 2
      bytes a second; those three report "closed <n>" when the client
      hangs up).
  upload_server.py relay --to PORT --record DIR
      A TCP relay to 127.0.0.1:PORT that stores what each client sends as
      DIR/relay-<n>.raw.

Both print "port <n>" first, then one line per event:
  request <n> <path> | closed <n> | tls-failed | connection <n>
"""
import argparse
import itertools
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

REPLIES = {
    "german": (200, b"Schl\xfcssel empfangen"),
    "euro": (200, b"Geb\xfchr 5 \x80"),
    "empty": (200, b""),
    "created": (201, b"angelegt"),
    "notfound": (404, b"Nicht gefunden"),
    "error": (500, b"Interner Fehler"),
    "moved": (301, b""),
    "utf8": (200, "Schlüssel empfangen, Gebühr 5 €".encode("utf-8")),
    "nocharset": (200, b"Geb\xfchr 5 \x80"),
}
# The Content-Type of a reply, where it is not Windows-1252 text.
CONTENT_TYPES = {"utf8": "text/html; charset=UTF-8", "nocharset": "text/html"}
REASONS = {200: "OK", 201: "Created", 301: "Moved Permanently", 404: "Not Found",
           500: "Internal Server Error"}

POURING = ("endless", "huge", "trickle")
HUGE_BYTES = 10 * 1024 * 1024


def pour(sock, case):
    """A 200 reply whose body is endless, huge or slow; ends when the
    client hangs up (or, for "huge", after the body)."""
    head = ["HTTP/1.1 200 OK", "Content-Type: text/html; charset=windows-1252",
            "Connection: close"]
    if case == "huge":
        head.append("Content-Length: %d" % HUGE_BYTES)
    try:
        sock.sendall(("\r\n".join(head) + "\r\n\r\n").encode("ascii"))
        if case == "huge":
            line = b"Zeile mit Text, immer wieder.\n"
            body = (line * (HUGE_BYTES // len(line) + 1))[:HUGE_BYTES]
            sock.sendall(body)
            sock.shutdown(socket.SHUT_WR)
            while sock.recv(4096):
                pass
        elif case == "endless":
            block = b"ohne Ende " * 6554
            while True:
                sock.sendall(block)
        else:
            while True:
                sock.sendall(b"..")
                time.sleep(1)
    except OSError:
        pass


_print_lock = threading.Lock()
_counter = itertools.count(1)
_counter_lock = threading.Lock()


def event(text):
    with _print_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def next_number():
    with _counter_lock:
        return next(_counter)


def read_head(stream):
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        line = stream.readline(65536)
        if not line:
            return None
        head += line
    return head


def header_value(head, name):
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name:
            return value.strip()
    return None


def read_body(stream, head):
    length = header_value(head, b"content-length")
    if length is not None:
        return stream.read(int(length))
    if (header_value(head, b"transfer-encoding") or b"").lower() == b"chunked":
        raw = b""
        while True:
            size_line = stream.readline()
            raw += size_line
            size = int(size_line.split(b";")[0], 16)
            raw += stream.read(size + 2)
            if size == 0:
                return raw
    return b""


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class UploadHandler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        if self.server.tls is not None:
            try:
                sock = self.server.tls.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                event("tls-failed")
                return
        stream = sock.makefile("rb")
        head = read_head(stream)
        if head is None:
            return
        if (header_value(head, b"expect") or b"").lower() == b"100-continue":
            sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        body = read_body(stream, head)
        number = next_number()
        with open(os.path.join(self.server.record, "%d.raw" % number), "wb") as out:
            out.write(head + body)
        path = head.split(b" ")[1].decode("latin-1")
        event("request %d %s" % (number, path))

        case = path.lstrip("/").split("/")[0]
        if case == "silent":
            while sock.recv(4096):
                pass
            event("closed %d" % number)
            return
        if case in POURING:
            pour(sock, case)
            event("closed %d" % number)
            return
        status, reply = REPLIES.get(case, (200, b"OK"))
        lines = ["HTTP/1.1 %d %s" % (status, REASONS[status]),
                 "Content-Type: " + CONTENT_TYPES.get(case, "text/html; charset=windows-1252"),
                 "Content-Length: %d" % len(reply),
                 "Connection: close"]
        if status == 301:
            lines.append("Location: /german/upload.php")
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("ascii") + reply)
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class RelayHandler(socketserver.BaseRequestHandler):
    def handle(self):
        number = next_number()
        upstream = socket.create_connection(("127.0.0.1", self.server.upstream))
        event("connection %d" % number)

        def back():
            try:
                while True:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    self.request.sendall(data)
            except OSError:
                pass
            finally:
                # A reset upstream (a refusal sent before the body was
                # read) must still end the client's wait.
                try:
                    self.request.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        pump = threading.Thread(target=back, daemon=True)
        pump.start()
        with open(os.path.join(self.server.record, "relay-%d.raw" % number), "wb") as out:
            try:
                while True:
                    data = self.request.recv(65536)
                    if not data:
                        break
                    out.write(data)
                    out.flush()
                    upstream.sendall(data)
                upstream.shutdown(socket.SHUT_WR)
            except OSError:
                pass
        pump.join()
        upstream.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["serve", "relay"])
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--to", type=int)
    args = parser.parse_args()

    handler = UploadHandler if args.mode == "serve" else RelayHandler
    server = Server(("127.0.0.1", 0), handler)
    server.record = args.record
    server.upstream = args.to
    server.tls = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.tls = context
    event("port %d" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
