#!/usr/bin/env python3
"""Verified submissions per second: signs in COUNT players and has each submit the same genuine
recording (a different player each time, so the server replays every one), then waits until the
server has verified them all. Prints the figures.

  submit.py URL BOARD RECORDING MILLISECONDS COUNT
"""
import json
import sys
import threading
import time
import urllib.request

url, board, recording_path, ms, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
recording = open(recording_path, encoding="utf-8").read()


def call(method, path, body=None, token=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url + path, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}")


tokens = []
for i in range(count):
    status, body = call("POST", "/v1/sessions", {
        "deviceId": "load-device-%08d-%d" % (i, int(time.time())),
        "deviceSecret": "load-secret-%040d" % i,
        "displayName": "Load%05d" % i})
    assert status in (200, 201), body
    tokens.append(body["token"])

statuses = {}
lock = threading.Lock()


def post(chunk):
    for token in chunk:
        status, body = call("POST", "/v1/leaderboards/%s/submissions" % board,
                            {"score": ms, "recording": recording}, token)
        with lock:
            statuses[status] = statuses.get(status, 0) + 1


start = time.time()
threads = [threading.Thread(target=post, args=(tokens[i::8],)) for i in range(8)]
for t in threads:
    t.start()
for t in threads:
    t.join()
posted = time.time() - start
while True:
    _, health = call("GET", "/v1/health")
    if health.get("pendingSubmissions", 1) == 0:
        break
    time.sleep(0.05)
done = time.time() - start
print("submissions: %d posted in %.2f s (answers %s); all verified after %.2f s: %.1f verified/s"
      % (count, posted, statuses, done, count / done))
