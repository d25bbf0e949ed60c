#!/usr/bin/env python3
"""Collects the part of the whisper reference material that the tests read
into tests/data/whisper: the clips, the weightless tiny.en file, the mel
goldens, the golden logits packed against their models (lumenquay-fixtures
pack-logits), and the JSON goldens cut down to the fields the tests compare.
It also writes SHA256SUMS of every file the build generates (models and
unpacked logits), taken from the reference files themselves.

Usage: collect.py REFERENCE_DIR OUT_DIR LUMENQUAY_FIXTURES_BINARY
(models.txt and README.md in OUT_DIR are kept by hand.)
Python 3 standard library only.
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

CLIPS = ["clip1-hello", "clip2-fox", "clip3-meeting"]
TYPES = ["f32", "f16", "q8_0", "q5_1"]
# The app-parameter cases where our beam search keeps a candidate the
# reference's random draws missed: their traces show it (tst_whisperengine).
TRACED = [("rand-s64-beam-q8_0", "clip3-meeting"), ("rand-s64-beam-q5_1", "clip2-fox"),
          ("rand-s64-beam-q5_1", "clip3-meeting")]


def main():
    ref, out, tool = sys.argv[1:4]

    def src(rel):
        return os.path.join(ref, rel)

    def dst(rel):
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def write_json(rel, obj):
        with open(dst(rel), "w") as f:
            json.dump(obj, f, separators=(",", ":"))
            f.write("\n")

    def copy(rel):
        shutil.copyfile(src(rel), dst(rel))

    sums = {}

    def checksum(rel):
        with open(src(rel), "rb") as f:
            sums[rel] = hashlib.sha256(f.read()).hexdigest()

    copy("for-tests-ggml-tiny.en.bin")
    for t in TYPES:
        checksum(f"models/rand-s64-{t}.bin")
        checksum(f"models/rand-s64-beam-{t}.bin")

    for c in CLIPS:
        copy(f"audio/{c}.wav")
        copy(f"golden/mel/{c}.mel3000.f32")
        mel = json.load(open(src(f"golden/mel/{c}.json")))
        write_json(f"golden/mel/{c}.json", {k: mel[k] for k in ("n_samples", "n_mel", "n_len", "n_len_org", "layout")})

        for t in TYPES:
            for step in ("after_sot", "after_sot_then_beg"):
                rel = f"golden/logits/{t}/{c}.noflash.{step}.f32"
                checksum(rel)
                subprocess.run([tool, "pack-logits", "--root", ref, "--model", f"models/rand-s64-{t}.bin",
                                "--logits", src(rel), "--out", dst(rel + ".lgt")], check=True)

            full = json.load(open(src(f"golden/full/{t}/{c}.tinc0.noflash.json")))
            run = full["runs"][0]
            write_json(f"golden/full/{t}/{c}.tinc0.noflash.json", {
                "params": full["params"],
                "runs": [{
                    "all_token_ids": run["all_token_ids"],
                    "segments": [{k: s[k] for k in ("t0", "t1", "text_hex")} for s in run["segments"]],
                }],
                "trace": [{"step": s["step"], "top5": s["top5"]} for s in full["trace"]],
            })

            model = f"rand-s64-beam-{t}"
            app = json.load(open(src(f"golden/app/{model}/{c}.noflash.t4.json")))
            write_json(f"golden/app/{model}/{c}.noflash.t4.json", {
                "model": app["model"], "clip": app["clip"], "threads": app["threads"], "params": app["params"],
                "runs": [{k: app["runs"][0][k] for k in ("all_token_ids", "full_text")}],
            })

    for model, c in TRACED:
        rel = f"golden/app/{model}/{c}.noflash.t4.trace.json.gz"
        trace = json.load(gzip.open(src(rel)))
        t0 = trace["temperatures"][0]
        cut = {"model": trace["model"], "clip": trace["clip"], "temperatures": [{
            "temperature": t0["temperature"],
            "steps": [{"i": s["i"], "beams": [{"len": b["len"], "last": b["last"],
                                                "top5": b["top5"], "draws": [d[:1] for d in b["draws"]]}
                                               for b in s["beams"]]}
                      for s in t0["steps"]],
        }]}
        with open(dst(rel), "wb") as f:
            f.write(gzip.compress(json.dumps(cut, separators=(",", ":")).encode(), 9, mtime=0))

    logits = json.load(open(src("golden/app/rand-s64-beam-f16/clip1-hello.logits.json")))
    write_json("golden/app/rand-s64-beam-f16/clip1-hello.logits.json", {
        "after_sot_not": {k: logits["after_sot_not"][k] for k in ("tokens", "nospeech_prob_of_this_row")}})

    with open(dst("SHA256SUMS"), "w") as f:
        for rel in sorted(sums):
            f.write(f"{sums[rel]}  {rel}\n")


if __name__ == "__main__":
    main()
