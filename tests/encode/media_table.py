#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The media of real results checked, case by case: kivra-encoder-cli (run
natively, or under Wine through a runner) encodes small clips of each
source family with a built-in preset, and every result is checked for:
- its frame count, and marked frames (white) at their source times exactly;
- marked sound (a tone burst at each marked frame's time) within one AAC
  frame of its frame, the offset not growing over the clip;
- track durations within one AAC frame of the source's;
- 5.1 channels in their places (each channel at its own level);
- its colours: decoded to RGB by its description and by the players' size
  rule within 0.5 dB PSNR of each other, and within 1 dB of ffmpeg's libx264
  with a correct conversion at the same settings.

  media_table.py CLI [--runner RUNNER] [--cases NAME,NAME] [--keep]"""

import argparse
import math
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media_check as mc  # noqa: E402

# name: source pixel format and codec, size, frame rate, seconds, sound
# (rate, channels), preset. The presets that encode with x264's slowest
# settings (standart, preview) get fewer frames.
CASES = {
    "rgb_hd": dict(pix="bgr24", size=(1280, 720), rate=(10, 1), seconds=4, sound=(48000, 2), preset="express",
                   picture="bars"),
    "rgb_alpha": dict(pix="bgra", size=(320, 240), rate=(10, 1), seconds=4, sound=(48000, 2), preset="deluxe",
                      picture="bars"),
    "yuy2_sd": dict(pix="yuyv422", size=(720, 480), rate=(5, 1), seconds=4, sound=(48000, 2),
                    preset="standart", picture="testsrc2"),
    "v210_hd_to_sd": dict(pix="v210", size=(1280, 720), rate=(5, 1), seconds=4, sound=(48000, 2),
                          preset="preview", picture="testsrc2"),
    "yuv420_ntsc_44k": dict(pix="yuv420p", size=(320, 240), rate=(30000, 1001), seconds=5, sound=(44100, 2),
                            preset="express", picture="testsrc2"),
    "surround_5_1": dict(pix="yuv420p", size=(320, 240), rate=(25, 1), seconds=4, sound=(48000, 6),
                         preset="express", picture="testsrc2"),
}

# 5.1 in FFmpeg's order (FL FR FC LFE BL BR): the burst channel first, the
# others continuous tones at levels 6 dB or more apart.
SURROUND_TONES = [None, (550, 0.3), (660, 0.15), (60, 0.6), (770, 0.04), (880, 0.012)]
BURST = 0.1  # seconds of tone at each mark


def mark_frames(case):
    """Frame numbers of the marks: one every two seconds from the first second."""
    num, den = case["rate"]
    frames = case["seconds"] * num // den
    marks, second = [], 1
    while True:
        n = (second * num + den // 2) // den
        if n >= frames - 2:
            return frames, marks
        marks.append(n)
        second += 2


def make_clip(case, path):
    num, den = case["rate"]
    w, h = case["size"]
    frames, marks = mark_frames(case)
    times = [n * den / num for n in marks]
    rate, channels = case["sound"]
    picture = ("smptehdbars=size=%dx%d:rate=%d/%d" if case["picture"] == "bars"
               else "testsrc2=size=%dx%d:rate=%d/%d") % (w, h, num, den)
    enable = "+".join("eq(n,%d)" % n for n in marks)
    # YUV made as a capture device makes it: in the matrix of its size.
    convert = "" if case["pix"] in ("bgr24", "bgra") else ",scale=out_color_matrix=%s:out_range=tv" % (
        mc.rule_matrix(w, h))
    burst = "+".join("between(t,%.6f,%.6f)" % (t, t + BURST) for t in times)
    tone = "0.5*sin(2*PI*1000*t)*(%s)" % burst
    if channels == 6:
        exprs = [tone] + ["%g*sin(2*PI*%d*t)" % (level, freq) for freq, level in SURROUND_TONES[1:]]
        layout = "5.1"
    else:
        exprs = [tone, tone]
        layout = "stereo"
    codec = ["-c:v", "v210"] if case["pix"] == "v210" else ["-c:v", "rawvideo", "-pix_fmt", case["pix"]]
    mc.ffmpeg(["-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
               "aevalsrc=exprs='%s':s=%d:c=%s:d=%.6f" % ("|".join(exprs), rate, layout, frames * den / num),
               "-vf", "drawbox=c=white:t=fill:enable='%s'%s" % (enable, convert),
               "-t", "%.6f" % (frames * den / num)] + codec +
              ["-c:a", "pcm_s16le", "file:" + path])
    streams = mc.ffprobe_json(path, ["-show_entries", "stream=codec_type,nb_frames"])["streams"]
    made = {s["codec_type"]: int(s["nb_frames"]) for s in streams}
    if made["video"] != frames or made["audio"] != round(frames * den / num * rate):
        raise RuntimeError("ffmpeg made %s, not %d frames and %d samples" % (made, frames, frames * den // num * rate))
    return frames, marks


def frame_lumas(path, work):
    """(time, average luma) of every frame of the first video stream."""
    listing = os.path.join(work, "lumas.txt")
    mc.run(["ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + path, "-map", "0:v:0", "-vf",
            "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=lumas.txt", "-f", "null", "-"], cwd=work)
    found, when = [], None
    with open(listing) as f:
        for line in f:
            if line.startswith("frame:"):
                when = float(line.split("pts_time:")[1])
            elif line.startswith("lavfi.signalstats.YAVG="):
                found.append((when, float(line.split("=", 1)[1])))
    return found


def onsets(channel, rate, times, window=0.1):
    """Where a burst starts near each time: the first sample above a quarter
    of the loudest one."""
    peak = max(abs(v) for v in channel)
    found = []
    for t in times:
        start = max(0, int((t - window) * rate))
        end = min(len(channel), int((t + window) * rate))
        hit = next((i for i in range(start, end) if abs(channel[i]) > peak / 4), None)
        found.append(None if hit is None else hit / rate)
    return found


def rms_db(values):
    if not values:
        return -200.0
    mean = sum(v * v for v in values) / len(values)
    return 10 * math.log10(mean / 32768.0 ** 2) if mean > 0 else -200.0


def check_case(name, case, cli, runner, work, failures, table):
    def fail(text):
        failures.append("%s: %s" % (name, text))

    source = os.path.join(work, "%s clip.avi" % name)
    frames, marks = make_clip(case, source)
    num, den = case["rate"]
    rate, channels = case["sound"]
    aac_frame = 1024.0 / rate
    started = time.time()
    argv = ([runner] if runner else []) + [cli, "--preset", case["preset"], source]
    mc.run(argv)
    seconds = time.time() - started
    preset = mc.presets()[case["preset"]]
    result = os.path.join(work, "%s clip_%s.mp4" % (name, case["preset"]))
    if not os.path.exists(result):
        fail("no result")
        return

    # Frames: how many, and the marked ones at their source times.
    lumas = frame_lumas(result, work)
    if len(lumas) != frames:
        fail("%d frames, the source has %d" % (len(lumas), frames))
    top = max(y for _, y in lumas)
    white = [i for i, (_, y) in enumerate(lumas) if y > 0.85 * top]
    if white != marks:
        fail("marked frames at %s, the source's at %s" % (white, marks))
    for n in marks:
        if n < len(lumas) and abs(lumas[n][0] - n * den / num) > 0.0005:
            fail("marked frame %d at %.6f s, its source time is %.6f s" % (n, lumas[n][0], n * den / num))

    # Sound: the bursts near their frames, no drift; the channels in place.
    streams = mc.ffprobe_json(result, ["-show_entries", "stream=codec_type,duration,channels,channel_layout"])
    audio = [s for s in streams["streams"] if s["codec_type"] == "audio"]
    video = [s for s in streams["streams"] if s["codec_type"] == "video"]
    if not audio:
        fail("no sound")
        return
    if audio[0].get("channels") != channels:
        fail("%s channels, the source has %d" % (audio[0].get("channels"), channels))
    decoded = mc.sound(result, channels)
    frame_times = [lumas[n][0] for n in marks if n < len(lumas)]
    found = onsets(decoded[0], rate, frame_times)
    offsets = []
    for t, onset in zip(frame_times, found):
        if onset is None:
            fail("no marked sound near %.3f s" % t)
            continue
        offsets.append(onset - t)
        if abs(onset - t) > aac_frame:
            fail("marked sound at %.4f s, its frame at %.4f s (more than one AAC frame)" % (onset, t))
    if len(offsets) > 1 and abs(offsets[-1] - offsets[0]) > 0.001:
        fail("the sound drifts: offsets %s" % ["%.4f" % o for o in offsets])
    video_seconds = frames * den / num
    if video and abs(float(video[0]["duration"]) - video_seconds) > aac_frame:
        fail("video lasts %s s, the source's %.4f s" % (video[0]["duration"], video_seconds))
    if abs(float(audio[0]["duration"]) - video_seconds) > aac_frame:
        fail("sound lasts %s s, the source's %.4f s" % (audio[0]["duration"], video_seconds))
    if channels == 6:
        original = mc.sound(source, 6)
        for c in range(6):
            got, want = rms_db(decoded[c]), rms_db(original[c])
            if abs(got - want) > 1.5:
                fail("channel %d at %.1f dB, in the source %.1f dB: the channels moved" % (c, got, want))

    # Colours.
    tags = mc.colour_tags(result)
    w, h = tags["width"], tags["height"]
    planned = mc.fit_to_box(int(preset["max_width"]), int(preset["max_height"]), *case["size"])
    if (w, h) != planned:
        fail("%dx%d, planned %dx%d" % (w, h, planned[0], planned[1]))
    by_tags = mc.tag_matrix(tags)
    described = all(tags.get(k, "unknown") not in ("unknown", "reserved") for k in
                    ("color_space", "color_primaries", "color_transfer", "color_range"))
    if not described or by_tags is None:
        fail("incomplete colour description %s" % {k: tags.get(k) for k in tags if k.startswith("color")})
        by_tags = "bt601"
    rule = mc.rule_matrix(w, h)
    yuv_source = case["pix"] not in ("bgr24", "bgra")
    source_matrix = mc.rule_matrix(*case["size"]) if yuv_source else None
    method = "spline" if (w, h) != tuple(case["size"]) else "bicubic"
    reference = ("%s,%s" % (mc.decode_filter(source_matrix, False), "scale=%d:%d:flags=%s" % (w, h, method))
                 if yuv_source else "scale=%d:%d:flags=%s" % (w, h, method))
    full = tags.get("color_range") == "pc"
    p_tags, _, _ = mc.psnr_rgb(mc.decode_filter(by_tags, full), result, reference, source)
    p_rule, _, _ = mc.psnr_rgb(mc.decode_filter(rule, False), result, reference, source)
    if abs(p_tags - p_rule) > 0.5:
        fail("PSNR %.2f dB by its description (%s), %.2f dB by the size rule (%s)" % (p_tags, by_tags, p_rule, rule))
    ref = os.path.join(work, "%s reference.mp4" % name)
    mc.reference_encode(source, ref, w, h, method, source_matrix, preset["cmd"], mc.encoder_settings(result),
                        preset["use_10bit"] == "1", int(preset["pass_count"]), work)
    p_ref, _, _ = mc.psnr_rgb(mc.decode_filter(rule, False), ref, reference, source)
    if abs(p_tags - p_ref) > 1.0:
        fail("PSNR %.2f dB, ffmpeg's libx264 with a correct conversion %.2f dB" % (p_tags, p_ref))
    table.append("%-16s %-9s %4dx%-4d %-10s %-5s tags %6.2f dB  rule %6.2f dB  libx264 %6.2f dB  sound %s ms  %4.0f s" % (
        name, case["preset"], w, h, tags.get("color_space"), tags.get("color_range"), p_tags, p_rule, p_ref,
        "/".join("%+.1f" % (o * 1000) for o in offsets), seconds))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--runner", default="")
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ke-media-")
    failures, table = [], []
    try:
        for name in options.cases.split(","):
            try:
                check_case(name, CASES[name], options.cli, options.runner, work, failures, table)
            except RuntimeError as error:
                failures.append("%s: %s" % (name, error))
    finally:
        if options.keep:
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(table))
    for failure in failures:
        print("media_table: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
