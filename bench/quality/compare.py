#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Each built-in preset's result against ffmpeg's libx264 with the same
encoder options, bitrate and passes, on a 720p clip with motion and detail
(RGB, as lossless screen and game captures are): PSNR and SSIM against the
source, side by side, and their differences in dB. The same encoder with the
same settings should reach the same quality; a gap means the input path
(conversion, chroma subsampling, scaling) loses detail.

  compare.py CLI [--seconds 30] [--presets preview,standart,deluxe,express] [--source rgb|yuv]

CLI is kivra-encoder-cli (build/linux-release/bin/ for figures)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "encode"))
import media_check as mc  # noqa: E402


def make_clip(path, seconds, source):
    # A zoom into the Mandelbrot set (fine detail everywhere, all of it
    # moving) with a moving test pattern over a quarter of it (edges, text,
    # saturated colours).
    pix = ["-c:v", "rawvideo", "-pix_fmt", "bgr24"] if source == "rgb" else ["-c:v", "rawvideo", "-pix_fmt",
                                                                              "yuyv422"]
    vf = ("[0:v][1:v]overlay=x='mod(t*120,960)':y=40" +
          (",scale=out_color_matrix=bt709:out_range=tv" if source == "yuv" else ""))
    mc.ffmpeg(["-f", "lavfi", "-i", "mandelbrot=size=1280x720:rate=30", "-f", "lavfi", "-i",
               "testsrc2=size=320x240:rate=30", "-filter_complex", vf, "-t", str(seconds)] + pix + ["file:" + path])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--presets", default="preview,standart,deluxe,express")
    parser.add_argument("--source", default="rgb", choices=["rgb", "yuv"])
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ke-quality-")
    try:
        source = os.path.join(work, "clip.avi")
        make_clip(source, options.seconds, options.source)
        presets = mc.presets()
        print("%s source, 1280x720, %d s at 30 fps" % (options.source.upper(), options.seconds))
        print("| preset | size | kbit/s ours / ffmpeg | PSNR ours | PSNR ffmpeg | difference | SSIM ours (dB) | "
              "SSIM ffmpeg (dB) | difference | time ours / ffmpeg |")
        print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
        for name in options.presets.split(","):
            preset = presets[name]
            started = time.time()
            mc.run([options.cli, "--preset", name, source])
            ours_time = time.time() - started
            result = os.path.join(work, "clip_%s.mp4" % name)
            tags = mc.colour_tags(result)
            w, h = tags["width"], tags["height"]
            method = "spline" if (w, h) != (1280, 720) else "bicubic"
            source_matrix = "bt709" if options.source == "yuv" else None
            reference = ("scale=%d:%d:flags=%s" % (w, h, method) if source_matrix is None else
                         "%s,scale=%d:%d:flags=%s" % (mc.decode_filter(source_matrix, False), w, h, method))
            ffmpeg_result = os.path.join(work, "ffmpeg_%s.mp4" % name)
            started = time.time()
            mc.reference_encode(source, ffmpeg_result, w, h, method, source_matrix, preset["cmd"],
                                mc.encoder_settings(result), preset["use_10bit"] == "1",
                                int(preset["pass_count"]), work)
            ffmpeg_time = time.time() - started
            decode = mc.decode_filter(mc.tag_matrix(tags) or "bt601", tags.get("color_range") == "pc")
            p_ours, _, s_ours = mc.psnr_rgb(decode, result, reference, source)
            p_ref, _, s_ref = mc.psnr_rgb(decode, ffmpeg_result, reference, source)

            def kbits(path):
                return os.path.getsize(path) * 8 / options.seconds / 1000

            print("| %s | %dx%d | %.0f / %.0f | %.2f | %.2f | %+.2f | %.2f | %.2f | %+.2f | %.0f s / %.0f s |" % (
                name, w, h, kbits(result), kbits(ffmpeg_result), p_ours, p_ref, p_ours - p_ref, s_ours, s_ref,
                s_ours - s_ref, ours_time, ffmpeg_time), flush=True)
    finally:
        if options.keep:
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
