#!/usr/bin/python3
"""An independent, deliberately plain model of code pairing for the tests:
SRP-6a over the RFC 5054 2048-bit group with SHA-256 and PAD everywhere,
HKDF-SHA256 and AES-256-GCM from python3-cryptography.

Reads one JSON request on standard input, writes one JSON answer; every byte
value is hexadecimal.
  {"op": "transcript", code, id, salt, a, b, nonce, payload} -> every value of
      one exchange, and the sealed box
  {"op": "open", code, id, salt, a, b, sealed} -> the same values and the
      payload opened from `sealed` (null when it does not open)
  {"op": "golden"} -> inputs whose salt, A, B and S begin with a zero byte,
      with their transcript
"""
import hashlib
import json
import os
import sys
import uuid

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

N = int(
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13DD52312AB4B03310D"
    "CD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
    "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D5"
    "7D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
    "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73", 16)
g = 2
WIDTH = 256


def pad(n):
    return n.to_bytes(WIDTH, "big")


def H(*parts):
    return hashlib.sha256(b"".join(parts)).digest()


def num(b):
    return int.from_bytes(b, "big")


def values(code, sid, salt, a, b):
    identity = ("TovikCode.v1." + sid).encode()
    k = num(H(pad(N), pad(g)))
    x = num(H(salt, H(identity + b":" + code.encode())))
    v = pow(g, x, N)
    A = pow(g, num(a), N)
    B = (k * v + pow(g, num(b), N)) % N
    u = num(H(pad(A), pad(B)))
    S_server = pow(A * pow(v, u, N), num(b), N)
    S_client = pow((B - k * pow(g, x, N)) % N, num(a) + u * x, N)
    assert S_server == S_client
    K = H(pad(S_server))
    hn, hg = H(pad(N)), H(pad(g))
    M1 = H(bytes(p ^ q for p, q in zip(hn, hg)), H(identity), salt, pad(A), pad(B), K)
    M2 = H(pad(A), M1, K)
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=sid.encode(),
               info=b"Tovik code pairing v1").derive(pad(S_server))
    return {"v": pad(v), "A": pad(A), "B": pad(B), "u": H(pad(A), pad(B)), "S": pad(S_server),
            "K": K, "M1": M1, "M2": M2, "key": key}, identity


def transcript(req):
    got, identity = values(req["code"], req["id"], bytes.fromhex(req["salt"]),
                           bytes.fromhex(req["a"]), bytes.fromhex(req["b"]))
    out = {name: value.hex() for name, value in got.items()}
    if "payload" in req:
        nonce = bytes.fromhex(req["nonce"])
        sealed = nonce + AESGCM(got["key"]).encrypt(nonce, bytes.fromhex(req["payload"]), identity)
        out["sealed"] = sealed.hex()
    if "sealed" in req:
        sealed = bytes.fromhex(req["sealed"])
        try:
            out["payload"] = AESGCM(got["key"]).decrypt(sealed[:12], sealed[12:], identity).hex()
        except Exception:
            out["payload"] = None
    return out


def golden():
    # Leading zero bytes are where a sloppy PAD shows; look for inputs that
    # have one in every padded value at once.
    while True:
        salt = b"\0" + os.urandom(31)
        sid = str(uuid.UUID(bytes=os.urandom(16), version=4))
        code = "%06d" % (num(os.urandom(4)) % 1000000)
        while True:
            a = os.urandom(32)
            if pow(g, num(a), N) < 1 << (8 * (WIDTH - 1)):
                break
        identity = ("TovikCode.v1." + sid).encode()
        k = num(H(pad(N), pad(g)))
        v = pow(g, num(H(salt, H(identity + b":" + code.encode()))), N)
        A = pow(g, num(a), N)
        for _ in range(200000):
            b = os.urandom(32)
            B = (k * v + pow(g, num(b), N)) % N
            if B >= 1 << (8 * (WIDTH - 1)):
                continue
            S = pow(A * pow(v, num(H(pad(A), pad(B))), N), num(b), N)
            if S < 1 << (8 * (WIDTH - 1)):
                req = {"code": code, "id": sid, "uuid": uuid.UUID(sid).bytes.hex(), "salt": salt.hex(), "a": a.hex(),
                       "b": b.hex(), "nonce": os.urandom(12).hex(), "payload": os.urandom(48).hex()}
                return {"input": req, "expected": transcript(req)}


def main():
    req = json.load(sys.stdin)
    op = req.get("op")
    answer = golden() if op == "golden" else transcript(req)
    json.dump(answer, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
