#!/usr/bin/env python3
"""Times Python's built-in C codec on the benchmark's text: UTF-8 to cp932, for comparison.

Usage: python_codec.py <text_bench program>
"""
import os
import subprocess
import sys
import tempfile
import time

def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "line.txt")
        subprocess.run([program, "--write-line", path], check=True)
        data = open(path, "rb").read()
    best = min(timed(data) for _ in range(10))
    print(f"python bytes.decode('utf-8').encode('cp932') of {len(data) / 1048576:.1f} MB, "
          f"best of 10: {best * 1000:.1f} ms")

def timed(data):
    started = time.perf_counter()
    data.decode("utf-8").encode("cp932", errors="replace")
    return time.perf_counter() - started

if __name__ == "__main__":
    main()
