# SPDX-License-Identifier: GPL-2.0-or-later
"""What the media tests and the quality benchmark share: clips made by
ffmpeg, the built-in presets' encoder options, the players' colour rule,
pictures decoded to RGB and compared, and ffmpeg's own libx264 encode of a
clip with a correct conversion for comparison. ffmpeg and ffprobe are the
test's tools here; the program under test never runs them."""

import array
import json
import os
import re
import shlex
import subprocess
import xml.etree.ElementTree as ElementTree

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(argv, **kwargs):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s" % (" ".join(argv), result.returncode,
                                                   result.stderr.decode(errors="replace")[-3000:]))
    return result


def ffmpeg(args):
    return run(["ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y"] + args)


def sound(path, channels, kind="h"):
    """The first audio stream decoded, channel by channel: 16-bit samples
    ("h") or 32-bit floats ("f")."""
    codec = {"h": "s16le", "f": "f32le"}[kind]
    raw = run(["ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + path, "-map", "0:a:0", "-f", codec,
               "-acodec", "pcm_" + codec, "-"]).stdout
    values = array.array(kind)
    values.frombytes(raw[: len(raw) // values.itemsize * values.itemsize])
    return [values[c::channels] for c in range(channels)]


def ffprobe_json(path, args):
    out = run(["ffprobe", "-v", "error", "-of", "json"] + args + ["file:" + path]).stdout
    return json.loads(out)


# The players' rule: a picture at least 1280 wide or more than 576 lines high
# is read as BT.709, a smaller one as BT.601 (limited range both).
def rule_matrix(width, height):
    return "bt709" if width >= 1280 or height > 576 else "bt601"


def presets():
    """The built-in presets: name -> the attributes of their video element."""
    root = ElementTree.parse(os.path.join(TOP, "presets", "default.config.xml")).getroot()
    found = {}
    for preset in root.iter("preset"):
        found[preset.get("name")] = dict(preset.find("video").attrib)
    return found


def fit_to_box(box_w, box_h, w, h):
    """The planned output size (the pipeline's FitToBox)."""
    def muldiv(a, b, c):
        return (a * b + c // 2) // c
    if box_w == 0 and box_h == 0:
        ow, oh = w, h
    elif box_h == 0:
        ow, oh = (w, h) if w <= box_w else (box_w, muldiv(h, box_w, w))
    elif box_w == 0:
        ow, oh = (w, h) if h <= box_h else (muldiv(w, box_h, h), box_h)
    elif w <= box_w and h <= box_h:
        ow, oh = w, h
    elif w * 1000 // box_w <= h * 1000 // box_h:
        ow, oh = muldiv(w, box_h, h), box_h
    else:
        ow, oh = box_w, muldiv(h, box_w, w)
    ow = ow - 1 if ow % 2 else ow
    oh = oh - 1 if oh % 2 else oh
    return max(ow, 2), max(oh, 2)


def encoder_settings(path):
    """The encoder's own settings message in a result: its options string."""
    with open(path, "rb") as f:
        data = f.read()
    match = re.search(rb"x264 - core \d+.*? options: ([^\x00]*)", data)
    if not match:
        raise RuntimeError(path + " carries no encoder settings message")
    return dict(item.split("=", 1) for item in match.group(1).decode().split() if "=" in item)


def libx264_args(video_cmd, settings):
    """ffmpeg's libx264 options for a preset's encoder command line, with the
    rate the result was encoded at (`settings`, from its settings message)."""
    args, params = [], []
    tokens = shlex.split(video_cmd)
    i = 0
    while i < len(tokens):
        name = tokens[i][2:]
        value = tokens[i + 1] if i + 1 < len(tokens) and not tokens[i + 1].startswith("--") else None
        i += 2 if value is not None else 1
        if name in ("log-level", "quiet", "bitrate", "crf"):
            continue
        if name in ("preset", "tune"):
            args += ["-" + name, value]
        else:
            params.append("%s=%s" % (name, (value or "1").replace(":", ",")))
    if settings.get("rc") == "crf":
        args += ["-crf", settings["crf"]]
    else:
        args += ["-b:v", settings["bitrate"] + "k"]
    if params:
        args += ["-x264-params", ":".join(params)]
    return args


def scale_filter(width, height, method, in_matrix, out_matrix, out_range="tv", in_range="tv"):
    """ffmpeg's own conversion (its scaler's defaults but the method), into
    the matrix and range named."""
    text = "scale=%d:%d:flags=%s:out_color_matrix=%s:out_range=%s" % (width, height, method, out_matrix, out_range)
    if in_matrix:
        text += ":in_color_matrix=%s:in_range=%s" % (in_matrix, in_range)
    return text


def reference_encode(source, out, width, height, method, source_matrix, video_cmd, settings, ten_bit, passes,
                     work):
    """ffmpeg's libx264 on `source` with a correct conversion into the
    players' matrix for the result's size, described as such."""
    matrix = rule_matrix(width, height)
    tag = "bt709" if matrix == "bt709" else "smpte170m"
    if source_matrix and source_matrix != matrix:
        # From one YUV matrix to another in two steps, through 16-bit RGB:
        # in one, ffmpeg's scaler goes through 8-bit RGB and loses detail.
        vf = ("scale=%d:%d:flags=%s+full_chroma_int+accurate_rnd:in_color_matrix=%s:in_range=tv,format=gbrp16le,"
              % (width, height, method, source_matrix) + scale_filter(width, height, method, None, matrix))
    else:
        vf = scale_filter(width, height, method, source_matrix, matrix)
    vf += ",format=" + ("yuv420p10le" if ten_bit else "yuv420p")
    common = ["-i", "file:" + source, "-an", "-vf", vf, "-c:v", "libx264"] + libx264_args(video_cmd, settings) + [
        "-colorspace", tag, "-color_primaries", "bt709" if source_matrix is None else tag,
        "-color_trc", "bt709" if source_matrix is None else tag, "-color_range", "tv"]
    log = os.path.join(work, "reference-pass")
    if passes > 1:
        ffmpeg(common + ["-pass", "1", "-passlogfile", log, "-f", "null", "-"])
        ffmpeg(common + ["-pass", "2", "-passlogfile", log, "file:" + out])
    else:
        ffmpeg(common + ["file:" + out])


def colour_tags(path):
    stream = ffprobe_json(path, ["-select_streams", "v:0", "-show_entries",
                                 "stream=width,height,color_space,color_primaries,color_transfer,color_range"])
    return stream["streams"][0]


def psnr_rgb(decoded_filter, result, reference_filter, reference, extra_inputs=()):
    """PSNR (average over R, G, B) of `result` decoded by `decoded_filter`
    against `reference` through `reference_filter`; also SSIM."""
    graph = ("[0:v]%s,format=gbrp,split[a1][a2];[1:v]%s,format=gbrp,split[b1][b2];"
             "[a1][b1]psnr;[a2][b2]ssim" % (decoded_filter, reference_filter))
    out = run(["ffmpeg", "-nostdin", "-hide_banner", "-v", "info", "-i", "file:" + result, "-i",
               "file:" + reference, "-lavfi", graph, "-f", "null", "-"]).stderr.decode(errors="replace")
    psnr = re.search(r"PSNR .*average:([0-9.inf]+)", out)
    ssim = re.search(r"SSIM .*All:([0-9.]+) \(([0-9.inf]+)\)", out)
    if not psnr or not ssim:
        raise RuntimeError("no PSNR or SSIM in ffmpeg's output:\n" + out[-2000:])
    return float(psnr.group(1)), float(ssim.group(1)), float(ssim.group(2))


def decode_filter(matrix, full_range):
    """How a result is turned into RGB: YUV read in `matrix` and range."""
    # The format right after it makes this scaler the one that converts.
    return ("scale=flags=bicubic+accurate_rnd+full_chroma_int:in_color_matrix=%s:in_range=%s,format=gbrp"
            % (matrix, "pc" if full_range else "tv"))


def tag_matrix(tags):
    """ffmpeg's name for the matrix a result's description gives; None when it gives none."""
    names = {"bt709": "bt709", "smpte170m": "bt601", "bt470bg": "bt601", "fcc": "fcc",
             "smpte240m": "smpte240m", "bt2020nc": "bt2020"}
    return names.get(tags.get("color_space", "unknown"))
