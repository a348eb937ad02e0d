#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An emulator of HMRC's OAuth endpoints and APIs for the tests, on loopback
plain HTTP, standard library only. It stops by itself after --lifetime
seconds. The core here serves the sign-in (authorize, token, refresh with
single-use refresh tokens), checks the bearer token, the fraud-prevention
headers (DESKTOP_APP_DIRECT) and offers HMRC's test validator of those
headers; each API lives in a file NAME_routes.py beside it whose
register(emulator) adds its routes (vat_routes.py for VAT).

  emulator.py [--port 0] [--port-file FILE] [--lifetime 120]
              [--token-lifetime 14400] [--today YYYY-MM-DD]

The first line on standard output is "listening on 127.0.0.1:PORT".

Test-only controls under /_emulator/: POST expire-access (every access
token ends), GET requests (what was received: method, path, headers), GET
stats (tokens issued and spent).
"""
import argparse
import base64
import datetime
import glob
import hashlib
import importlib.util
import ipaddress
import json
import os
import re
import secrets
import sys
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CLIENT_ID = "torv-test-client"
CLIENT_SECRET = "torv-test-secret-0f3c9a"


class Request:
    def __init__(self, handler, method):
        self.method = method
        parsed = urllib.parse.urlsplit(handler.path)
        self.raw_path = parsed.path
        self.path = urllib.parse.unquote(parsed.path)
        self.query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        self.raw_query = parsed.query
        self.headers = handler.headers
        length = int(handler.headers.get("Content-Length") or 0)
        self.body = handler.rfile.read(length) if length else b""
        self.scenario = handler.headers.get("Gov-Test-Scenario", "")
        self.token = None  # the access token's record once checked


class Answer:
    """What a handler gives back. body: a dict/list (JSON), bytes or None.
    drop: close the connection without any answer."""

    def __init__(self, status, body=None, headers=None, drop=False):
        self.status = status
        self.body = body
        self.headers = headers or {}
        self.drop = drop


def error(status, code, message, errors=None):
    body = {"code": code, "message": message}
    if errors:
        body["errors"] = errors
    return Answer(status, body)


# --- fraud-prevention headers ----------------------------------------------

FRAUD_HEADERS = [
    "Gov-Client-Connection-Method", "Gov-Client-Device-ID", "Gov-Client-User-IDs",
    "Gov-Client-Timezone", "Gov-Client-Local-IPs", "Gov-Client-Local-IPs-Timestamp",
    "Gov-Client-MAC-Addresses", "Gov-Client-Screens", "Gov-Client-Window-Size",
    "Gov-Client-User-Agent", "Gov-Vendor-Product-Name", "Gov-Vendor-Version",
]
# Values that a program may be unable to collect: empty is a warning.
MAY_BE_EMPTY = {"Gov-Client-Local-IPs", "Gov-Client-MAC-Addresses", "Gov-Client-Screens",
                "Gov-Client-Window-Size"}
ENCODED = re.compile(r"^(?:[A-Za-z0-9\-._~]|%[0-9A-Fa-f]{2})*$")
UUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")


def key_values(value, required, numeric=()):
    """Problems of a key=value&key=value structure; the parsed dict."""
    problems, pairs = [], {}
    for part in value.split("&"):
        if "=" not in part:
            problems.append("'%s' is not key=value" % part)
            continue
        k, v = part.split("=", 1)
        if not ENCODED.match(k) or not ENCODED.match(v):
            problems.append("'%s' is not percent-encoded" % part)
        pairs[urllib.parse.unquote(k)] = urllib.parse.unquote(v)
    for k in required:
        if k not in pairs:
            problems.append("no %s" % k)
    for k in numeric:
        if k in pairs and not re.match(r"^\d+(\.\d+)?$", pairs[k]):
            problems.append("%s is not a number" % k)
    return problems, pairs


def check_fraud_headers(headers):
    """HMRC's checks, as (errors, warnings): lists of {code, message, headers}."""
    errors, warnings = [], []

    def err(name, message):
        errors.append({"code": "INVALID_HEADER", "message": message, "headers": [name]})

    for name in FRAUD_HEADERS:
        if headers.get(name) is None:
            errors.append({"code": "MISSING_HEADER", "message": "Header required", "headers": [name]})
    get = lambda n: headers.get(n)
    v = get("Gov-Client-Connection-Method")
    if v is not None and v != "DESKTOP_APP_DIRECT":
        err("Gov-Client-Connection-Method", "Connection method is not DESKTOP_APP_DIRECT")
    v = get("Gov-Client-Device-ID")
    if v is not None and not UUID.match(v):
        err("Gov-Client-Device-ID", "Device ID is not a UUID")
    v = get("Gov-Client-User-IDs")
    if v is not None:
        problems, pairs = key_values(v, ["os"])
        if problems or not pairs.get("os"):
            err("Gov-Client-User-IDs", "User IDs: " + "; ".join(problems or ["os is empty"]))
    v = get("Gov-Client-Timezone")
    if v is not None and not re.match(r"^UTC[+-](0\d|1[0-4]):[0-5]\d$", v):
        err("Gov-Client-Timezone", "Timezone is not UTC+hh:mm")
    v = get("Gov-Client-Local-IPs-Timestamp")
    if v is not None and not re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$", v):
        err("Gov-Client-Local-IPs-Timestamp", "Timestamp is not yyyy-MM-ddThh:mm:ss.sssZ")
    for name, check in (("Gov-Client-Local-IPs", "ip"), ("Gov-Client-MAC-Addresses", "mac")):
        v = get(name)
        if v is None:
            continue
        if v == "":
            warnings.append({"code": "EMPTY_HEADER", "message": "Value is empty", "headers": [name]})
            continue
        for item in v.split(","):
            if not ENCODED.match(item):
                err(name, "'%s' is not percent-encoded" % item)
                continue
            plain = urllib.parse.unquote(item)
            if check == "ip":
                try:
                    ipaddress.ip_address(plain)
                except ValueError:
                    err(name, "'%s' is not an IP address" % plain)
            elif not re.match(r"^([0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}$", plain):
                err(name, "'%s' is not a MAC address" % plain)
    v = get("Gov-Client-Screens")
    if v == "":
        warnings.append({"code": "EMPTY_HEADER", "message": "Value is empty",
                         "headers": ["Gov-Client-Screens"]})
    elif v is not None:
        for screen in v.split(","):
            keys = ["width", "height", "scaling-factor", "colour-depth"]
            problems, _ = key_values(screen, keys, keys)
            if problems:
                err("Gov-Client-Screens", "Screens: " + "; ".join(problems))
    v = get("Gov-Client-Window-Size")
    if v == "":
        warnings.append({"code": "EMPTY_HEADER", "message": "Value is empty",
                         "headers": ["Gov-Client-Window-Size"]})
    elif v is not None:
        problems, _ = key_values(v, ["width", "height"], ["width", "height"])
        if problems:
            err("Gov-Client-Window-Size", "Window size: " + "; ".join(problems))
    v = get("Gov-Client-User-Agent")
    if v is not None:
        problems, pairs = key_values(v, ["os-family", "os-version", "device-manufacturer",
                                         "device-model"])
        if problems or not pairs.get("os-family"):
            err("Gov-Client-User-Agent", "User agent: " + "; ".join(problems or ["no os-family"]))
        for k in ("device-manufacturer", "device-model", "os-version"):
            if not problems and not pairs.get(k):
                warnings.append({"code": "EMPTY_VALUE", "message": "%s is empty" % k,
                                 "headers": ["Gov-Client-User-Agent"]})
    v = get("Gov-Vendor-Product-Name")
    if v is not None and (v == "" or not ENCODED.match(v)):
        err("Gov-Vendor-Product-Name", "Product name is empty or not percent-encoded")
    v = get("Gov-Vendor-Version")
    if v is not None:
        problems, pairs = key_values(v, [])
        if problems or not pairs or not all(pairs.values()):
            err("Gov-Vendor-Version", "Vendor version: " + "; ".join(problems or ["empty"]))
    v = get("Gov-Vendor-License-IDs")
    if v is not None:
        problems, _ = key_values(v, [])
        if problems:
            err("Gov-Vendor-License-IDs", "License IDs: " + "; ".join(problems))
    return errors, warnings


# --- the server ----------------------------------------------------------------

class Emulator:
    def __init__(self, args):
        self.args = args
        self.today = (datetime.date.fromisoformat(args.today) if args.today
                      else datetime.date.today())
        self.lock = threading.RLock()
        self.codes = {}      # code -> {redirect_uri, challenge, scope}
        self.access = {}     # token -> {scope, expires}
        self.refresh = {}    # token -> {scope, spent}
        self.log = []        # every request: method, path, headers
        self.routes = []     # (method, compiled regex, handler, needs scope or None)
        self.stats = {"access_issued": 0, "refresh_spent": 0, "refresh_refused": 0}
        self.route("GET", r"/oauth/authorize", self.authorize, scope=None)
        self.route("POST", r"/oauth/token", self.token, scope=None)
        self.route("GET", r"/test/fraud-prevention-headers/validate", self.validate, scope="")
        self.route("POST", r"/_emulator/expire-access", self.expire_access, scope=None)
        self.route("GET", r"/_emulator/requests", lambda r, m: Answer(200, self.log), scope=None)
        self.route("GET", r"/_emulator/stats", lambda r, m: Answer(200, self.stats), scope=None)
        here = os.path.dirname(os.path.abspath(__file__))
        for path in sorted(glob.glob(os.path.join(here, "*_routes.py"))):
            name = os.path.basename(path)[:-3]
            found = importlib.util.spec_from_file_location(name, path)
            module = importlib.util.module_from_spec(found)
            found.loader.exec_module(module)
            module.register(self)

    def route(self, method, pattern, handler, scope):
        """scope None: open; "" any valid token; else the scope needed.
        API routes (a scope given) also check the fraud headers."""
        self.routes.append((method, re.compile("^" + pattern + "$"), handler, scope))

    # OAuth --------------------------------------------------------------
    def authorize(self, req, match):
        q = req.query
        redirect = q.get("redirect_uri", "")
        if q.get("client_id") != CLIENT_ID:
            return error(400, "INVALID_CLIENT", "unknown client_id")
        if not re.match(r"^http://127\.0\.0\.1:\d+/$", redirect):
            return error(400, "INVALID_REDIRECT_URI", "redirect_uri must be http://127.0.0.1:PORT/")
        if q.get("response_type") != "code" or q.get("code_challenge_method") != "S256" \
                or not re.match(r"^[A-Za-z0-9_-]{43}$", q.get("code_challenge", "")):
            return error(400, "INVALID_REQUEST", "code flow with an S256 code challenge needed")
        scopes = q.get("scope", "").split()
        if not scopes:
            return error(400, "INVALID_SCOPE", "no scope")
        params = {"state": q.get("state", "")}
        if req.scenario == "ACCESS_DENIED" or q.get("emulator_deny"):
            params["error"] = "access_denied"
        else:
            code = secrets.token_hex(16)
            with self.lock:
                self.codes[code] = {"redirect_uri": redirect, "challenge": q["code_challenge"],
                                    "scope": " ".join(scopes)}
            params["code"] = code
        return Answer(303, b"", {"Location": redirect + "?" + urllib.parse.urlencode(params)})

    def issue(self, scope):
        access, refresh = secrets.token_hex(16), secrets.token_hex(16)
        self.access[access] = {"scope": scope, "expires": time.time() + self.args.token_lifetime}
        self.refresh[refresh] = {"scope": scope, "spent": False}
        self.stats["access_issued"] += 1
        return Answer(200, {"access_token": access, "refresh_token": refresh,
                            "expires_in": self.args.token_lifetime, "scope": scope,
                            "token_type": "bearer"})

    def token(self, req, match):
        if req.headers.get("Content-Type", "").split(";")[0] != "application/x-www-form-urlencoded":
            return Answer(400, {"error": "invalid_request"})
        form = dict(urllib.parse.parse_qsl(req.body.decode("utf-8", "replace")))
        if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
            return Answer(401, {"error": "invalid_client"})
        with self.lock:
            if form.get("grant_type") == "authorization_code":
                c = self.codes.pop(form.get("code", ""), None)
                if c is None or c["redirect_uri"] != form.get("redirect_uri"):
                    return Answer(400, {"error": "invalid_grant"})
                digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
                if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != c["challenge"]:
                    return Answer(400, {"error": "invalid_grant",
                                        "error_description": "code_verifier does not match"})
                return self.issue(c["scope"])
            if form.get("grant_type") == "refresh_token":
                r = self.refresh.get(form.get("refresh_token", ""))
                if r is None or r["spent"]:
                    self.stats["refresh_refused"] += 1
                    return Answer(400, {"error": "invalid_grant"})
                r["spent"] = True
                self.stats["refresh_spent"] += 1
                return self.issue(r["scope"])
        return Answer(400, {"error": "unsupported_grant_type"})

    def expire_access(self, req, match):
        with self.lock:
            for t in self.access.values():
                t["expires"] = 0
        return Answer(204)

    def validate(self, req, match):
        errors, warnings = check_fraud_headers(req.headers)
        code = ("INVALID_HEADERS" if errors else
                "POTENTIALLY_INVALID_HEADERS" if warnings else "VALID_HEADERS")
        body = {"specVersion": "3.3", "code": code,
                "message": {"VALID_HEADERS": "All headers appear to be valid",
                            "POTENTIALLY_INVALID_HEADERS": "Some headers may be invalid",
                            "INVALID_HEADERS": "At least 1 header is invalid"}[code]}
        if errors:
            body["errors"] = errors
        if warnings:
            body["warnings"] = warnings
        return Answer(200, body)

    # dispatch -------------------------------------------------------------
    def dispatch(self, req):
        with self.lock:
            self.log.append({"method": req.method, "path": req.raw_path, "query": req.raw_query,
                             "headers": dict(req.headers.items())})
        matched = False
        for method, pattern, handler, scope in self.routes:
            m = pattern.match(req.raw_path)  # groups are still percent-encoded
            if not m:
                continue
            matched = True
            if method != req.method:
                continue
            if scope is not None:
                auth = req.headers.get("Authorization", "")
                with self.lock:
                    t = self.access.get(auth[7:]) if auth.startswith("Bearer ") else None
                    if t is None or t["expires"] <= time.time():
                        return error(401, "INVALID_CREDENTIALS",
                                     "Invalid Authentication information provided")
                    if scope and not set(scope.split()) <= set(t["scope"].split()):
                        return error(401, "INVALID_SCOPE", "The sign-in does not grant " + scope)
                req.token = t
                if scope:
                    errors, _ = check_fraud_headers(req.headers)
                    if errors:
                        return error(400, "MISSING_OR_INVALID_HEADERS",
                                     "Fraud prevention headers missing or ill-formed",
                                     [{"code": e["code"], "message": e["message"],
                                       "path": ",".join(e["headers"])} for e in errors])
            return handler(req, m)
        if matched:
            return error(405, "METHOD_NOT_ALLOWED", "method not allowed")
        return error(404, "MATCHING_RESOURCE_NOT_FOUND", "A resource with the name in the request "
                                                          "can not be found in the API")


def make_handler(emulator):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def handle_any(self, method):
            req = Request(self, method)
            try:
                answer = emulator.dispatch(req)
            except Exception as e:  # a fault of the emulator shows as a 500
                answer = error(500, "EMULATOR_FAULT", repr(e))
            if answer.drop:
                self.close_connection = True
                return
            if isinstance(answer.body, (dict, list)):
                data = json.dumps(answer.body).encode()
                ctype = "application/json"
            else:
                data = answer.body or b""
                ctype = "text/plain"
            ctype = answer.headers.pop("Content-Type", ctype)
            self.send_response(answer.status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("X-CorrelationId", str(uuid.uuid4()))
            for k, v in answer.headers.items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.handle_any("GET")

        def do_POST(self):
            self.handle_any("POST")

        def do_PUT(self):
            self.handle_any("PUT")

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file")
    p.add_argument("--lifetime", type=float, default=120)
    p.add_argument("--token-lifetime", type=int, default=14400)
    p.add_argument("--today")
    args = p.parse_args()
    args.lifetime = min(max(args.lifetime, 1), 3600)
    emulator = Emulator(args)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(emulator))
    server.daemon_threads = True
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.rename(args.port_file + ".tmp", args.port_file)
    print("listening on 127.0.0.1:%d" % port, flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
