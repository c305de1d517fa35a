#!/usr/bin/python3
"""python3-srp as an independent peer of the code exchange, in RFC 5054 mode
with SHA-256 and the 2048-bit group, its a and b given by the test. Its pure
Python module is used: the ctypes one does not load against OpenSSL 3.

One JSON request on standard input, one JSON answer; byte values in hex.
  {"op": "client", id, code, a[, salt, B]} -> A[, M1, M2 (what it expects)]
  {"op": "verifier", id, code, salt, b, A[, M1]} -> B[, M2 or null, S]
"""
import json
import sys

import srp._pysrp as pysrp

pysrp.rfc5054_enable()


def options():
    return {"hash_alg": pysrp.SHA256, "ng_type": pysrp.NG_2048}


def client(req):
    user = pysrp.User("TovikCode.v1." + req["id"], req["code"], bytes_a=bytes.fromhex(req["a"]), **options())
    _, A = user.start_authentication()
    out = {"A": A.hex()}
    if "B" in req:
        M1 = user.process_challenge(bytes.fromhex(req["salt"]), bytes.fromhex(req["B"]))
        out.update({"M1": M1.hex(), "M2": user.H_AMK.hex()})
    return out


def verifier(req):
    identity = "TovikCode.v1." + req["id"]
    salt = bytes.fromhex(req["salt"])
    N, g = pysrp.get_ng(pysrp.NG_2048, None, None)
    v = pow(g, pysrp.gen_x(pysrp._hash_map[pysrp.SHA256], salt, identity, req["code"]), N)
    server = pysrp.Verifier(identity, salt, pysrp.long_to_bytes(v), bytes.fromhex(req["A"]),
                            bytes_b=bytes.fromhex(req["b"]), **options())
    _, B = server.get_challenge()
    out = {"B": B.hex()}
    if "M1" in req:
        M2 = server.verify_session(bytes.fromhex(req["M1"]))
        out.update({"M2": M2.hex() if M2 else None, "S": server.S.to_bytes(256, "big").hex()})
    return out


def main():
    req = json.load(sys.stdin)
    json.dump(client(req) if req["op"] == "client" else verifier(req), sys.stdout)


if __name__ == "__main__":
    main()
