#!/usr/bin/env python3
"""Whole-file conversion with lumaret-cli on 24-megapixel generated negatives:
wall time and peak memory of one file (decode, convert, write), half size and full
size with each demosaic (with the CPU time, user and system, of the fastest run),
and the batch throughput of 8 files with -j1 and -j2, half and full size.

usage: bench/cli_benchmark.py [BUILD_DIR]   (default: build)
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
CLI = os.path.join(BUILD, "bin", "lumaret-cli")
MAKE_NEGATIVE = os.path.join(BUILD, "bin", "lumaret-make-negative")
CONFIGURATION = os.path.join(ROOT, "resources", "default.toml")
FILM = "Kodak Portra 400"
REPEATS = 3


def run(arguments):
    """Runs a command; returns its wall time in seconds."""
    return timed(arguments)[0]


def timed(arguments):
    """Runs a command; returns its wall, user and system time in seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    child = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, error = child.communicate()
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if child.returncode != 0:
        sys.exit(f"{' '.join(arguments)} failed: {error.decode()}")
    return seconds, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def peak_memory_mib(arguments):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return max(before, after) / 1024.0


def convert(inputs, output, jobs, model="density", options=()):
    return [CLI, "convert", "--config", CONFIGURATION, "--film", FILM,
            "--color-model", model, "-j", str(jobs), "-o", output, *options] + inputs


def main():
    folder = tempfile.mkdtemp(prefix="lumaret-cli-bench-")
    try:
        negative = os.path.join(folder, "negative.dng")
        subprocess.run([MAKE_NEGATIVE, "picture", negative, "--full-size", "--noise", "1", "--surround"], check=True,
                       stdout=subprocess.DEVNULL)
        single = min(run(convert([negative], os.path.join(folder, "positive.tiff"), 1)) for _ in range(REPEATS))
        # ru_maxrss of children is the largest of them: the generator, which ran first,
        # holds less than a conversion does.
        memory = peak_memory_mib(convert([negative], os.path.join(folder, "positive.tiff"), 1))
        print(f"one 24 MP negative (decode, convert, write): {single:.2f} s wall, peak {memory:.0f} MiB")
        scene = min(run(convert([negative], os.path.join(folder, "positive.tiff"), 1, "scene"))
                    for _ in range(REPEATS))
        print(f"the same in the scene colour model: {scene:.2f} s wall ({100 * (scene / single - 1):+.0f} %)")
        for demosaic in ("directional", "ahd"):
            full_command = convert([negative], os.path.join(folder, "positive.tiff"), 1,
                                   options=["--full-size", "--demosaic", demosaic])
            wall, user, system = min(timed(full_command) for _ in range(REPEATS))
            full_memory = peak_memory_mib(full_command)
            print(f"the same at full size (6000 x 4000), --demosaic {demosaic}: {wall:.2f} s wall "
                  f"({user:.2f} s user, {system:.2f} s system), peak {full_memory:.0f} MiB")

        # Compression of a frame with real texture: the largest real RAW sample (a
        # photograph, not a scan of film: its film base is given).
        real = os.path.join(ROOT, "..", "shared", "raw-samples", "canon_eos_6d_lossy.dng")
        sizes = {}
        for scheme in ("none", "deflate", "lzw"):
            output = os.path.join(folder, f"real-{scheme}.tiff")
            seconds = min(run(convert([real], output, 1, options=["--compression", scheme, "--base", "0.2,0.2,0.2"]))
                          for _ in range(REPEATS))
            sizes[scheme] = os.path.getsize(output)
            print(f"real frame, --compression {scheme}: {sizes[scheme] / 2**20:.1f} MiB "
                  f"({100 * (sizes[scheme] / sizes['none'] - 1):+.0f} %), {seconds:.2f} s wall")

        batch = []
        for index in range(8):
            copy = os.path.join(folder, f"frame{index}.dng")
            shutil.copyfile(negative, copy)
            batch.append(copy)
        outputs = os.path.join(folder, "out")
        os.makedirs(outputs)
        for size in ([], ["--full-size"]):
            times = {}
            for jobs in (1, 2):
                times[jobs] = min(run(convert(batch, outputs, jobs, options=size)) for _ in range(REPEATS))
                print(f"8 files{' at full size' if size else ''} with -j{jobs}: {times[jobs]:.2f} s, "
                      f"{8 / times[jobs]:.2f} files/s")
            print(f"-j2 throughput / -j1 throughput: {times[1] / times[2]:.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
