#!/usr/bin/env python3
"""A scripted cloud center for tests: HTTPS on 127.0.0.1, answers read from a
script file, every request recorded.

Usage: fake_center.py DIR

Everything lives in DIR:
  ca.pem, other-ca.pem  two CAs made at start with the openssl command; the
                        server's certificate (for 127.0.0.1 and localhost) is
                        signed by ca.pem, so other-ca.pem must not accept it
  port                  the port chosen, written (atomically) once listening
  script.json           the answers, re-read on every request:
                        {"generation": n, "answers": {"/path": [answer, ...]}};
                        each path uses its answers in order and repeats the
                        last one; the counts start again whenever the file's
                        content changes (a new generation); a path without
                        answers gets status 404
  requests.jsonl        one JSON object per request, in arrival order:
                        {"method", "path", "headers": {name: value},
                         "body_base64"}

An answer is an object; every key is optional:
  status        HTTP status (200)
  body          the body as text (sent as UTF-8), or
  body_hex      the body as raw bytes, in hexadecimal
  split_at      byte offsets at which the body is cut into pieces, each
                piece written and flushed, then a pause of pause_ms (100)
  delay_ms      wait before answering
  close         true: close the connection without any answer
  garbage       a number N: a 200 header without length, then N bytes of
                garbage, then the connection is closed

Only the Python standard library and the openssl command are used.
"""

import base64
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

CURVE = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
SERVER_EXTENSIONS = "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n"
GARBAGE_BLOCK = bytes(range(256)) * 256


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_ca(directory, name):
    openssl("req", "-x509", *CURVE, "-keyout", os.path.join(directory, name + ".key"),
            "-out", os.path.join(directory, name + ".pem"), "-days", "2",
            "-subj", "/CN=" + name)


def make_certificates(directory):
    make_ca(directory, "ca")
    make_ca(directory, "other-ca")
    extensions = os.path.join(directory, "server.ext")
    with open(extensions, "w") as out:
        out.write(SERVER_EXTENSIONS)
    request = os.path.join(directory, "server.csr")
    openssl("req", "-new", *CURVE, "-keyout", os.path.join(directory, "server.key"),
            "-out", request, "-subj", "/CN=localhost")
    openssl("x509", "-req", "-in", request, "-CA", os.path.join(directory, "ca.pem"),
            "-CAkey", os.path.join(directory, "ca.key"), "-set_serial", "2", "-days", "2",
            "-extfile", extensions, "-out", os.path.join(directory, "server.pem"))


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write(text)
    os.replace(temporary, path)


class Script:
    """The answers of script.json, and how many of each path were used."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.text = None
        self.answers = {}
        self.used = {}

    def next_answer(self, request_path):
        with self.lock:
            try:
                with open(self.path) as source:
                    text = source.read()
            except OSError:
                text = '{"answers": {}}'
            if text != self.text:
                self.text = text
                self.answers = json.loads(text)["answers"]
                self.used = {}
            answers = self.answers.get(request_path) or []
            if not answers:
                return {"status": 404, "body": "no answer scripted"}
            index = min(self.used.get(request_path, 0), len(answers) - 1)
            self.used[request_path] = index + 1
            return answers[index]


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def record(self, method, path, headers, body):
        line = json.dumps({"method": method, "path": path, "headers": dict(headers.items()),
                           "body_base64": base64.b64encode(body).decode("ascii")})
        with self.lock, open(self.path, "a") as out:
            out.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # so that "Expect: 100-continue" is answered

    def do_POST(self):
        self.close_connection = True
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        self.server.recorder.record(self.command, self.path, self.headers, body)
        self.answer(self.server.script.next_answer(self.path))

    do_GET = do_POST
    do_PUT = do_POST

    def answer(self, answer):
        time.sleep(answer.get("delay_ms", 0) / 1000.0)
        if answer.get("close"):
            return
        if "garbage" in answer:
            self.send_garbage(int(answer["garbage"]))
            return
        if "body_hex" in answer:
            body = bytes.fromhex(answer["body_hex"])
        else:
            body = answer.get("body", "").encode("utf-8")
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Type", "application/json;charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        start = 0
        for cut in list(answer.get("split_at", [])) + [len(body)]:
            self.wfile.write(body[start:cut])
            self.wfile.flush()
            start = cut
            if start < len(body):
                time.sleep(answer.get("pause_ms", 100) / 1000.0)

    def send_garbage(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            while size > 0:
                block = GARBAGE_BLOCK[:size]
                self.wfile.write(block)
                size -= len(block)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            pass  # the client gave up early, as it should

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client refusing our certificate or hanging up is part of the tests.
        error = sys.exc_info()[1]
        sys.stderr.write("fake_center: %s: %r\n" % (type(error).__name__, error))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: fake_center.py DIR\n")
        return 2
    directory = sys.argv[1]
    make_certificates(directory)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, "server.pem"),
                            os.path.join(directory, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake runs in the request's own thread, on its first read.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    server.script = Script(os.path.join(directory, "script.json"))
    server.recorder = Recorder(os.path.join(directory, "requests.jsonl"))
    write_atomically(os.path.join(directory, "port"), str(server.server_address[1]))
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
