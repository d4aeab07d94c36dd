// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/naac_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mox::toolset {

namespace {

// The whole text must be a number: strtod has to stop exactly at its end, so "0.5x" fails, and a
// leading space is refused here because strtod would skip it. NaN fails the finite check. On
// failure `value` may already be overwritten.
bool ParseQuality(const std::string& text, double& value) {
  if (text.empty() || text[0] == ' ') return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so a stale value would reject a good
  // number.
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0 &&
         value <= 1.0;
}

// Takes digits only, so signs and spaces fail. Nine digits give at most 999999999, which fits 32
// bits without an overflow check. `value` is written only on success.
bool ParseBitrate(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint32_t>(c - '0');
  }
  if (result == 0) return false;
  value = result;
  return true;
}

}  // namespace

bool ParseNaacOptions(const std::vector<std::string>& args, t_NaacOptions& options,
                      std::string& error) {
  options = t_NaacOptions();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "-q" || arg == "-br" || arg == "-cbr" || arg == "-if" || arg == "-of";
    // Checked before the branches so that each args[++i] below stays in range. The value is taken
    // as it stands: "-if -of" makes "-of" the input name.
    if (takes_value && i + 1 >= args.size()) {
      error = "option " + arg + " needs a value";
      return false;
    }
    if (arg == "-q") {
      if (!ParseQuality(args[++i], options.quality)) {
        error = "-q needs a quality from 0 to 1, not \"" + args[i] + "\"";
        return false;
      }
      options.use_quality = true;
    } else if (arg == "-br" || arg == "-cbr") {
      if (!ParseBitrate(args[++i], options.bitrate)) {
        error = arg + " needs a positive number of bits per second, not \"" + args[i] + "\"";
        return false;
      }
      // A later -q sets use_quality again but leaves the bitrate fields as they are, so they count
      // only while use_quality is false.
      options.use_quality = false;
      options.constant_bitrate = arg == "-cbr";
    } else if (arg == "-lc") {
      options.profile = t_AacProfile::LC;
    } else if (arg == "-he") {
      options.profile = t_AacProfile::HE;
    } else if (arg == "-hev2") {
      options.profile = t_AacProfile::HEv2;
    } else if (arg == "-2pass") {
      options.two_pass = true;
    } else if (arg == "-ignorelength") {
      options.ignore_length = true;
    } else if (arg == "-if") {
      options.input = args[++i];
    } else if (arg == "-of") {
      options.output = args[++i];
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  if (options.input.empty() || options.output.empty()) {
    error = "both -if (the WAV file) and -of (the MP4 file) are needed";
    return false;
  }
  return true;
}

uint32_t QualityToBitrate(double quality, unsigned channels) {
  static const double kPoints[][2] = {{0.0, 8}, {0.25, 32}, {0.5, 80}, {0.75, 128}, {1.0, 200}};
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(quality > 0.0)) quality = 0.0;
  if (quality > 1.0) quality = 1.0;
  if (channels == 0) channels = 2;
  if (channels > 8) channels = 8;
  double kbits = kPoints[4][1];
  for (int k = 0; k < 4; ++k) {
    if (quality <= kPoints[k + 1][0]) {
      const double t = (quality - kPoints[k][0]) / (kPoints[k + 1][0] - kPoints[k][0]);
      kbits = kPoints[k][1] + t * (kPoints[k + 1][1] - kPoints[k][1]);
      break;
    }
  }
  return static_cast<uint32_t>(std::lround(kbits * 1000.0)) * channels;
}

}  // namespace mox::toolset
