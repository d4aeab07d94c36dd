// SPDX-License-Identifier: GPL-2.0-or-later
// m4bx.exe, the multiplexer's two uses:
//   -add FILE [-add FILE ...] DEST   every track of every FILE, copied as it
//                                    is into a new DEST
//   -itags tool=TEXT FILE            the tool item of FILE set to TEXT, in
//                                    place (see mp4_tag.h)
// A destination that exists is replaced. Output is written beside the
// destination and renamed onto it, so a failure leaves no partial file.
#include <vector>

#include "tools/toolset/av_handles.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"
#include "tools/toolset/mp4_tag.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

// One input file of a join: its packets are taken in turn with those of
// the other inputs, by time.
struct t_JoinInput {
  t_InputFile file;
  std::vector<AVStream*> outputs;  // by input stream index; null: dropped
  t_Packet next = NewPacket();
  bool has_next = false;
};

bool ReadNext(t_JoinInput& input, std::string& error) {
  while ((input.has_next = input.file.Read(input.next.get(), error))) {
    if (input.outputs[static_cast<size_t>(input.next->stream_index)]) return true;
    av_packet_unref(input.next.get());
  }
  return error.empty();
}

// Opens the input at `path` and gives each of its video, sound and subtitle
// tracks a track of the output; its other tracks are dropped.
bool AddTracks(const std::string& path, t_JoinInput& input, t_OutputFile& output, std::string& error) {
  if (!input.file.Open(path, nullptr, nullptr, error)) return false;
  AVFormatContext* context = input.file.get();
  for (unsigned s = 0; s < context->nb_streams; ++s) {
    const AVStream* stream = context->streams[s];
    const AVMediaType type = stream->codecpar->codec_type;
    AVStream* out = nullptr;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) {
      // Otherwise the header fails with no more than "Invalid argument".
      if (avformat_query_codec(output.get()->oformat, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
        error = path + ": its " + avcodec_get_name(stream->codecpar->codec_id) + " track cannot go into an MP4 file";
        return false;
      }
      if (!(out = output.AddStream(error))) return false;
      if (avcodec_parameters_copy(out->codecpar, stream->codecpar) < 0) {
        error = "out of memory";
        return false;
      }
      out->codecpar->codec_tag = 0;
      out->time_base = stream->time_base;
      out->disposition = stream->disposition;
      out->sample_aspect_ratio = stream->sample_aspect_ratio;
      av_dict_copy(&out->metadata, stream->metadata, 0);
    }
    input.outputs.push_back(out);
  }
  return true;
}

// The input whose waiting packet comes first in time; null when every input
// has run out.
t_JoinInput* Earliest(std::vector<t_JoinInput>& inputs) {
  t_JoinInput* earliest = nullptr;
  for (t_JoinInput& input : inputs) {
    if (!input.has_next) continue;
    if (!earliest) {
      earliest = &input;
      continue;
    }
    const AVStream* a = input.file.get()->streams[input.next->stream_index];
    const AVStream* b = earliest->file.get()->streams[earliest->next->stream_index];
    if (av_compare_ts(input.next->dts, a->time_base, earliest->next->dts, b->time_base) < 0) earliest = &input;
  }
  return earliest;
}

bool JoinInto(const t_Args& paths, const std::string& temp_path, const std::string& destination,
              std::string& error) {
  std::vector<t_JoinInput> inputs(paths.size());
  t_OutputFile output;
  if (!output.Create(temp_path, destination, error)) return false;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!AddTracks(paths[i], inputs[i], output, error)) return false;
  }
  if (output.get()->nb_streams == 0) {
    error = "none of the files to add holds a video, sound or subtitle track";
    return false;
  }
  if (!output.WriteHeader(error)) return false;
  for (t_JoinInput& input : inputs)
    if (!ReadNext(input, error)) return false;
  // The earliest waiting packet of all inputs goes next.
  while (t_JoinInput* earliest = Earliest(inputs)) {
    AVPacket* packet = earliest->next.get();
    const AVStream* from = earliest->file.get()->streams[packet->stream_index];
    AVStream* to = earliest->outputs[static_cast<size_t>(packet->stream_index)];
    av_packet_rescale_ts(packet, from->time_base, to->time_base);
    packet->stream_index = to->index;
    packet->pos = -1;
    if (!output.Write(packet, error)) return false;
    av_packet_unref(packet);
    if (!ReadNext(*earliest, error)) return false;
  }
  return output.Close(error);
}

int Join(const t_Args& inputs, const std::string& destination) {
  if (destination.empty()) {
    Complain("the destination's name is empty");
    return kExitFailure;
  }
  for (const std::string& input : inputs) {
    if (!FileExists(input)) {
      Complain("no file to add at " + input);
      return kExitFailure;
    }
  }
  t_TempFile temp(destination, ".mp4");
  if (temp.path().empty()) {
    Complain(temp.error());
    return kExitFailure;
  }
  std::string error;
  if (!JoinInto(inputs, temp.path(), destination, error)) {
    Complain(error);
    return kExitFailure;
  }
  return temp.CommitMp4() ? 0 : kExitFailure;
}

int Tag(std::string tags, const std::string& file) {
  // The value arrives as tool="TEXT" split by Windows rules (quotes gone);
  // quotes that survived a different splitting are dropped as well.
  const std::string kKey = "tool=";
  if (tags.compare(0, kKey.size(), kKey) != 0) {
    Complain("-itags: only the tool tag is supported (tool=TEXT), not \"" + tags + "\"");
    return kExitUsage;
  }
  std::string text = tags.substr(kKey.size());
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string error;
  if (!WriteToolTag(file, text, error)) {
    Complain(error);
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int RunM4bxTool(const t_Args& args) {
  t_Args inputs, files;
  std::string tags;
  bool have_tags = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-add" || arg == "-itags") {
      if (i + 1 >= args.size()) {
        Complain("option " + arg + " needs a value");
        return kExitUsage;
      }
      if (arg == "-add") {
        inputs.push_back(args[++i]);
      } else {
        tags = args[++i];
        have_tags = true;
      }
    } else if (!arg.empty() && arg[0] == '-' && i + 1 < args.size()) {
      // The file always comes last, so a last argument that begins with "-"
      // is a file name; anywhere else it is an option this tool lacks.
      Complain("unknown option \"" + arg + "\"");
      return kExitUsage;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1 || have_tags == !inputs.empty()) {
    Complain("usage: -add FILE [-add FILE ...] DESTINATION, or -itags tool=TEXT FILE");
    return kExitUsage;
  }
  return have_tags ? Tag(tags, files[0]) : Join(inputs, files[0]);
}

}  // namespace mox::toolset
