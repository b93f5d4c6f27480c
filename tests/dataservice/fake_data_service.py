#!/usr/bin/env python3
"""A monitoring data service for tests: plain HTTP on 127.0.0.1, every POST
recorded.

Usage: fake_data_service.py DIR

Everything lives in DIR:
  port             the port chosen, written (atomically) once listening
  requests/        one pair of files per POST, numbered from 000001 in
                   arrival order: NNNNNN.body holds the raw body, then
                   NNNNNN.head appears (atomically) with the request line
                   "POST <path>" and one "Name: value" line per header
  hang             while this file exists, a POST is recorded and then never
                   answered (the connection stays open until the service ends)

Other POSTs are answered with status 200 and the body "{}". Only the Python
standard library is used.
"""

import http.server
import os
import sys
import threading
import time


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


class Recorder:
    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.count = 0
        os.makedirs(directory, exist_ok=True)

    def record(self, path, headers, body):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.directory, "%06d" % self.count)
        head = "POST " + path + "\n" + "".join(
            "%s: %s\n" % (name, value) for name, value in headers.items())
        write_atomically(stem + ".body", body)
        write_atomically(stem + ".head", head.encode("latin-1", "replace"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # so that "Expect: 100-continue" is answered

    def do_POST(self):
        self.close_connection = True
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        self.server.recorder.record(self.path, self.headers, body)
        if os.path.exists(self.server.hang_file):
            while True:
                time.sleep(3600)
        answer = b"{}"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: fake_data_service.py DIR\n")
        return 2
    directory = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    server.recorder = Recorder(os.path.join(directory, "requests"))
    server.hang_file = os.path.join(directory, "hang")
    write_atomically(os.path.join(directory, "port"), str(server.server_address[1]).encode())
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
