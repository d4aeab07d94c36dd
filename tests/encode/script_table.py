#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""AviSynth scripts encoded by kivra-encoder-cli (natively, or under Wine
through a runner) with the AviSynth+ the tests build, case by case, and every
result checked against its script:
- its frame count, size (the preset's box), frame rate and duration;
- its sound: there when the script has sound, with the script's channels and
  duration, each channel at its level and the tone at its pitch;
- a colour description that matches the players' rule for its size;
- each script that cannot be read fails its task, in AviSynth's words, and
  leaves nothing behind; without AviSynth the task says so.
The tools find the library as they find a user's: through PATH on Windows
(WINEPATH under Wine), LD_LIBRARY_PATH on Linux.

  script_table.py CLI --avisynth DIR [--runner RUNNER] [--cases NAME,NAME] [--keep]

Exit code 77 (skipped) when DIR holds no AviSynth, saying why."""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media_check as mc  # noqa: E402

# name: the script (its file name and text), the presets it is encoded with,
# and what the result must be: frames, size, rate, and sound (rate, each
# channel's RMS level, the first channel's pitch in Hz) or None; ColorBars'
# tone sounds in the left channel for its first second. "windows": only where
# AviSynth reads AVI files (Video for Windows); "posix": only on Linux (under
# Wine a process whose stack overflows does not end). A "fails" case names the
# words its task must say.
SINE_LEVELS_5_1 = [0.5, 0.25, 0.125, 0.6, 0.0625, 0.03]  # amplitudes: FL FR FC LFE BL BR
CASES = {
    "tone": dict(
        script="tone.avs",
        text='ColorBars(width=128, height=96, pixel_type="YV12").Trim(0, 5)',
        presets=["preview", "standart", "deluxe", "express"], frames=6, size=(128, 96), rate=(30000, 1001),
        sound=(48000, [0.707, 0.0], 440)),
    "rgb32_silent": dict(
        script="rgb32 silent.avs",
        text='BlankClip(length=10, width=176, height=144, fps=25, pixel_type="RGB32", color=$2050C0).KillAudio()',
        presets=["express"], frames=10, size=(176, 144), rate=(25, 1), sound=None),
    "odd_rate_trim": dict(
        script="odd rate trim.avs",
        text='ColorBars(width=160, height=120, pixel_type="YUY2").AssumeFPS(15000, 1001).Trim(3, 12)',
        presets=["express"], frames=10, size=(160, 120), rate=(15000, 1001), sound=(48000, [0.707, 0.0], 440)),
    "ten_bit": dict(
        script="ten bit.avs",
        text='ColorBars(width=192, height=108, pixel_type="YUV420P10").Trim(0, 4).KillAudio()',
        presets=["deluxe", "express"], frames=5, size=(192, 108), rate=(30000, 1001), sound=None),
    "rgb24": dict(
        script="rgb24.avs",
        text='ColorBars(width=96, height=64, pixel_type="RGB24").Trim(0, 3)',
        presets=["express"], frames=4, size=(96, 64), rate=(30000, 1001), sound=(48000, [0.707, 0.0], 440)),
    "surround_5_1": dict(
        script="surround.avs",
        text="v = BlankClip(length=25, width=96, height=64, fps=25, pixel_type=\"YV24\")\n"
             "t = \"Sine\"\n"
             "a = MergeChannels(" + ", ".join(
                 'Tone(1.0, %d, 48000, 1, t, %g)' % (freq, level)
                 for freq, level in zip([440, 550, 660, 60, 770, 880], SINE_LEVELS_5_1)) + ")\n"
             "AudioDub(v, a)",
        presets=["express"], frames=25, size=(96, 64), rate=(25, 1), sound=(48000, [level / math.sqrt(2) for level in SINE_LEVELS_5_1], 440)),
    "relative_import": dict(
        script="scripts ü/outer.avs",
        others={"scripts ü/inner.avs": 'BlankClip(length=7, width=128, height=96, fps=25, pixel_type="YV12")',
                "scripts ü/more.avs": 'BlankClip(length=5, width=128, height=96, fps=25, pixel_type="YV12")'},
        text='(Import("inner.avs") + Import(ScriptDir() + "more.avs")).KillAudio()',
        presets=["express"], frames=12, size=(128, 96), rate=(25, 1), sound=None),
    "avisource": dict(
        windows=True, script="avi.avs", text='AVISource("uncompressed.avi")',
        presets=["express"], frames=8, size=(160, 120), rate=(10, 1), sound=(48000, [0.5 / math.sqrt(2)], 1000)),
    "syntax_error": dict(script="syntax.avs", text="a = ColorBars(\nreturn a", presets=["express"],
                         fails=["syntax error", "line 1"]),
    "not_a_clip": dict(script="number.avs", text="42", presets=["express"], fails=["returns an integer, not a clip"]),
    "missing_import": dict(script="missing import.avs", text='Import("no_such_other.avs")', presets=["express"],
                           fails=["no_such_other.avs"]),
    "no_video": dict(script="sound only.avs", text="Tone(length=1.0)", presets=["express"], fails=["has no video"]),
    "recursion": dict(posix=True, script="recursion.avs", text="function f(n) { return f(n + 1) }\nf(0)",
                      presets=["express"], fails=["crashed inside AviSynth while it ran the script"]),
}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_avi(path):
    """An uncompressed AVI with PCM sound: what Video for Windows reads without a codec."""
    mc.ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=0.8", "-f", "lavfi", "-i",
               "aevalsrc=exprs=0.5*sin(2*PI*1000*t):s=48000:c=mono:d=0.8",
               "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", "file:" + path])
    streams = mc.ffprobe_json(path, ["-count_packets", "-show_entries", "stream=codec_type,nb_frames"])["streams"]
    made = {s["codec_type"]: int(s["nb_frames"]) for s in streams}
    if made != {"video": 8, "audio": 38400}:
        raise RuntimeError("ffmpeg made %s, not 8 frames and 38400 samples" % made)


def rms(values, skip):
    part = values[skip:]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0


def pitch(values, rate, skip):
    """The tone's frequency, from the times it rises through a quarter of its
    peak after it was below minus a quarter (so that the quiet end of the
    stream, where a tone has stopped, adds nothing)."""
    part = values[skip:]
    peak = max((abs(v) for v in part), default=0.0)
    rises, low = [], False
    for i, v in enumerate(part):
        if v < -peak / 4:
            low = True
        elif v > peak / 4 and low:
            rises.append(i)
            low = False
    if len(rises) < 2:
        return 0.0
    return (len(rises) - 1) * rate / (rises[-1] - rises[0])


def check_result(name, case, preset_name, result, fail):
    if not os.path.exists(result):
        fail("no result")
        return
    streams = mc.ffprobe_json(result, ["-count_packets", "-show_entries",
                                       "stream=codec_type,codec_name,width,height,avg_frame_rate,duration,"
                                       "nb_read_packets,channels,channel_layout,sample_rate"])["streams"]
    video = [s for s in streams if s["codec_type"] == "video"]
    audio = [s for s in streams if s["codec_type"] == "audio"]
    if len(video) != 1 or video[0]["codec_name"] != "h264":
        fail("video streams %s" % video)
        return
    v = video[0]
    num, den = case["rate"]
    preset = mc.presets()[preset_name]
    planned = mc.fit_to_box(int(preset["max_width"]), int(preset["max_height"]), *case["size"])
    if (v["width"], v["height"]) != planned:
        fail("%dx%d, planned %dx%d" % (v["width"], v["height"], planned[0], planned[1]))
    if int(v["nb_read_packets"]) != case["frames"]:
        fail("%s frames, the script has %d" % (v["nb_read_packets"], case["frames"]))
    if v["avg_frame_rate"] != "%d/%d" % (num, den):
        fail("frame rate %s, the script's %d/%d" % (v["avg_frame_rate"], num, den))
    seconds = case["frames"] * den / num
    if abs(float(v["duration"]) - seconds) > 0.002:
        fail("video lasts %s s, the script %.4f s" % (v["duration"], seconds))
    tags = mc.colour_tags(result)
    if mc.tag_matrix(tags) != mc.rule_matrix(v["width"], v["height"]) or "unknown" in (
            tags.get("color_primaries"), tags.get("color_transfer"), tags.get("color_range")):
        fail("colour description %s, the rule for %dx%d is %s" % (
            {k: t for k, t in tags.items() if k.startswith("color")}, v["width"], v["height"],
            mc.rule_matrix(v["width"], v["height"])))
    sound = case["sound"]
    if sound is None:
        if audio:
            fail("sound in a result whose script has none")
        return
    if len(audio) != 1 or audio[0]["codec_name"] != "aac":
        fail("sound streams %s" % audio)
        return
    a = audio[0]
    rate, levels, tone = sound
    if int(a["sample_rate"]) != rate or int(a["channels"]) != len(levels):
        fail("sound %s Hz %s channels, the script's %d Hz %d channels" % (
            a["sample_rate"], a["channels"], rate, len(levels)))
        return
    if len(levels) == 6 and a.get("channel_layout") != "5.1":
        fail("channel layout %s, not 5.1" % a.get("channel_layout"))
    if abs(float(a["duration"]) - seconds) > 1024.0 / rate:
        fail("sound lasts %s s, the script %.4f s" % (a["duration"], seconds))
    channels = mc.sound(result, len(levels), "f")
    skip = 2048  # past the encoder's first frames, which fade in
    for c, level in enumerate(levels):
        got = rms(channels[c], skip)
        if level == 0.0:
            if got > 0.01:
                fail("channel %d at RMS %.4f, silent in the script" % (c, got))
        elif abs(20 * math.log10(max(got, 1e-9) / level)) > 1.5:
            fail("channel %d at RMS %.4f, the script's %.4f" % (c, got, level))
    if tone:
        found = pitch(channels[0], rate, skip)
        if abs(found - tone) > 2:
            fail("a tone of %.1f Hz, the script's %d Hz" % (found, tone))


def run_cli(options, paths, preset, library):
    env = dict(os.environ)
    if library:
        if options.runner:
            env["WINEPATH"] = windows_path(library)
        else:
            env["LD_LIBRARY_PATH"] = library
    argv = ([options.runner] if options.runner else []) + [options.cli, "--jobs", "2", "--preset", preset] + paths
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--avisynth", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--cases", default="")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    windows = bool(options.runner)
    library_name = "AviSynth.dll" if windows else "libavisynth.so"
    if not os.path.exists(os.path.join(options.avisynth, library_name)):
        print("script_table: skipped: no %s in %s (scripts/setup builds AviSynth+ from "
              "avisynthplus-3.7.5.tar.gz, which it did not find)" % (library_name, options.avisynth))
        return 77
    names = options.cases.split(",") if options.cases else [
        n for n in CASES if not CASES[n].get("windows" if not windows else "posix")]
    work = tempfile.mkdtemp(prefix="ke-scripts-", dir="/tmp")
    failures = []
    try:
        # The library where the user's would be found, in a folder of its own
        # (under Wine: one the emulated system sees too).
        library = os.path.join(work, "avisynth")
        shutil.copytree(options.avisynth, library, symlinks=True)
        clips = os.path.join(work, "clips")
        os.makedirs(clips)
        for name in names:
            case = CASES[name]
            for other, text in list(case.get("others", {}).items()) + [(case["script"], case["text"])]:
                path = os.path.join(clips, other)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text + "\n")
            if name == "avisource":
                make_avi(os.path.join(clips, "uncompressed.avi"))

        def script_path(name):
            path = os.path.join(clips, CASES[name]["script"])
            return windows_path(path) if windows else path

        # One run per preset, with every script that preset encodes.
        presets = []
        for name in names:
            presets += [p for p in CASES[name]["presets"] if p not in presets]
        for preset in presets:
            chosen = [n for n in names if preset in CASES[n]["presets"]]
            run = run_cli(options, [script_path(n) for n in chosen], preset, library)
            output = run.stdout.decode(errors="replace")
            expect_failure = any("fails" in CASES[n] for n in chosen)
            if (run.returncode != 0) != expect_failure:
                failures.append("%s: exit code %d\n%s" % (preset, run.returncode, output))
            for name in chosen:
                case = CASES[name]

                def fail(text, name=name):
                    failures.append("%s (%s): %s" % (name, preset, text))
                base = os.path.splitext(os.path.join(clips, case["script"]))[0]
                result = "%s_%s.mp4" % (base, preset)
                if "fails" in case:
                    if os.path.exists(result):
                        fail("a result of a script that cannot be read")
                    # The lines naming the script, each with the tool's
                    # lines quoted below it.
                    stem = os.path.basename(case["script"])
                    lines = output.splitlines()
                    said = []
                    for i, line in enumerate(lines):
                        if stem in line:
                            said.append(line)
                            j = i + 1
                            while j < len(lines) and lines[j].startswith("  "):
                                said.append(lines[j])
                                j += 1
                    said = "\n".join(said)
                    for words in case["fails"]:
                        if words not in said:
                            fail("the output does not say %r about the script:\n%s" % (words, said or output))
                else:
                    check_result(name, case, preset, result, fail)
                    print("script_table: %-16s %-9s checked" % (name, preset))
        # Without AviSynth, a task says what is missing.
        first = names[0]
        run = run_cli(options, [script_path(first)], "express", None)
        output = run.stdout.decode(errors="replace")
        if run.returncode == 0 or "AviSynth is not installed (%s" % library_name not in output:
            failures.append("without AviSynth: exit code %d\n%s" % (run.returncode, output))
        for root, folders, _ in os.walk(clips):
            for folder in folders:
                if folder.startswith("TEMP Kivra Encoder"):
                    failures.append("a working folder left: " + os.path.join(root, folder))
    finally:
        if options.keep:
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("script_table: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
